// The document store's operations: adding, updating, loading and deleting
// copies, the queries, iteration, read-only refusals, the commit protocol
// and compaction.

#include "DocumentsManagerTestSupport.h"

#include "../src/DocumentsManagerRecord.h"

#include <DocumentsManager/DocumentsManager.h>
#include <DocumentsManager/DocumentsManagerException.h>
#include <VorskBTree/VorskBTreeExceptions.h>
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessages.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskPath.h>

#include <filesystem>
#include <map>

namespace DocumentsManagerNS {
namespace {

using Testing::Data;
using Testing::Filler;
using Testing::StoreConfig;
using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;

// Exercises the document store through its public interface and, where the layout on disk matters,
// through its files. Tests usually build a store in a scratch folder, commit, and reopen it so
// that results come from disk and not from the log. Record checks open the tree file directly and
// therefore need the store closed first. Exact offsets, lengths and file contents are asserted in
// places, so a change of block placement or file format shows up here.
const Vorsk::DateTime DAY1(86400);
// The three dates increase and lie far in the past, so a stamp from the real clock is later than
// any of them.
const Vorsk::DateTime DAY2(2 * 86400);
const Vorsk::DateTime DAY3(3 * 86400);

// Returns a marker text for a missing copy, which keeps it apart from an empty document, returned
// as "".
std::string Loaded(DocumentsManager& store, const std::u16string& uri, const std::u16string& key)
{
    Data out;
    if (!store.Load(uri, key, out))
        return "<missing>";
    return out.Bytes();
}

// The records as the tree file holds them (the store closed).
std::map<DocumentKey, DocumentRecord> RecordsOf(const std::string& folder)
{
    RecordTree tree(StoreConfig(folder).FileName("Info"), 65536, true);
    // Sorted by key; the packing test walks this map and expects the offsets to rise in the same
    // order.
    std::map<DocumentKey, DocumentRecord> records;
    for (auto at = tree.Begin(); !at.IsEnd(); ++at)
        records[at->first] = at->second;
    return records;
}

// Both halves of the commit with no decision recorded between them, for tests that do not stop in
// the middle.
void Commit(DocumentsManager& store)
{
    store.PreCommit();
    store.Commit();
}

// Lets tests compare an exception's text with the catalogue entry, which identifies the refusal by
// its number.
std::u16string MessageText(std::int32_t id)
{
    return Vorsk::VorskMessages::ReadMessage("DOCUMENTSMANAGER", id, 0);
}

TEST(DocumentsManagerConfigTest, PathGetsASeparatorAndTheStreamFormKeepsIt)
{
    EXPECT_EQ(DocumentsManagerConfig("/idx", "R", 1, 2, true, false).GetFilesPath(), "/idx/");
    EXPECT_EQ(DocumentsManagerConfig("/idx/", "R", 1, 2, true, false).GetFilesPath(), "/idx/");
    // A trailing backslash counts as a separator too, so no slash is added after it.
    EXPECT_EQ(DocumentsManagerConfig("c:\\idx\\", "R", 1, 2, true, false).GetFilesPath(), "c:\\idx\\");
    // An empty path stays empty; adding a separator would turn it into the root folder.
    EXPECT_EQ(DocumentsManagerConfig("", "R", 1, 2, true, false).GetFilesPath(), "");
    const DocumentsManagerConfig config("/idx", "Repository", 524288, 1048576, true, false);
    const std::string bytes = Vorsk::Testing::Encode(config);
    // Strings are written as a two-byte length, low byte first, and then their characters, with
    // the separator included: 5 for "/idx/". The sizes take four bytes, low byte first, so 524288,
    // or 0x80000, becomes 0 0 8 0. The two flags take one byte each.
    EXPECT_EQ(Vorsk::Testing::Hex(bytes),
              Vorsk::Testing::Hex(Vorsk::Testing::Bytes({5, 0, '/', 'i', 'd', 'x', '/', 10, 0, 'R', 'e', 'p', 'o', 's',
                                                         'i', 't', 'o', 'r', 'y', 0, 0, 8, 0, 0, 0, 16, 0, 1, 0})));
    // Starts with different values throughout, so a field that the stream fails to set cannot
    // match by chance.
    DocumentsManagerConfig back("x", "y", 0, 0, false, true);
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> back;
    EXPECT_EQ(back.GetFilesPath(), "/idx/");
    EXPECT_EQ(back.GetCacheSizeInBytes(), 524288u);
    EXPECT_TRUE(back.GetUpdateAccessTime());
    EXPECT_FALSE(back.GetReadOnly());
}

TEST(DocumentsManagerTest, TheCatalogueHoldsTheStoresTexts)
{
    // Later tests use these numbers, 1 for the read-only refusal and 2 for a corrupted record. The
    // placeholder %1 is still in the raw text.
    EXPECT_EQ(MessageText(0), u"The document %1 could not be added because it already exists.");
    EXPECT_EQ(MessageText(1), u"The operation has failed because the Documents Manager is opened in read-only mode.");
    EXPECT_EQ(MessageText(2), u"The record could not be loaded because it is corrupted.");
    EXPECT_EQ(MessageText(3), u"The document could not be updated because it does not exist.");
}

TEST(DocumentsManagerTest, AnEmptyFolderGetsAnEmptyStore)
{
    ScratchDirectory folder;
    DocumentsManager store(StoreConfig(folder.Path()));
    EXPECT_EQ(store.GetNumberOfDocuments(), 0u);
    // With nothing changed there is nothing left to pre-commit; the first Add turns this to false,
    // as the next test shows.
    EXPECT_TRUE(store.GetPreCommitDone());
    EXPECT_TRUE(VorskFile::PathT<char>(folder.File("RepositoryInfo")).IsFile());
    EXPECT_TRUE(VorskFile::PathT<char>(folder.File("Repository.dat")).IsFile());
    EXPECT_EQ(ReadFile(folder.File("Repository.dat")).size(), 0u);
}

TEST(DocumentsManagerTest, AddKeepsAnExistingCopyAndAddOrUpdateKeepsTheAddDate)
{
    ScratchDirectory folder;
    DocumentsManager store(StoreConfig(folder.Path()));
    Data first("first");
    Data second("second");
    EXPECT_TRUE(store.Add(first, u"u", u"1;2;3", DAY1, false));
    EXPECT_FALSE(store.GetPreCommitDone());
    // Add never overwrites: it returns false and leaves the data and dates of the existing copy.
    EXPECT_FALSE(store.Add(second, u"u", u"1;2;3", DAY2, true));
    EXPECT_EQ(Loaded(store, u"u", u"1;2;3"), "first");
    store.AddOrUpdate(second, u"u", u"1;2;3", DAY3, false);
    Vorsk::DateTime added, updated, accessed;
    ASSERT_TRUE(store.LoadInfo(u"u", u"1;2;3", added, updated, accessed));
    EXPECT_EQ(added.UTCTime(), DAY1.UTCTime());
    EXPECT_EQ(updated.UTCTime(), DAY3.UTCTime());
    // An update sets the access date along with the update date, while the add date stays that of
    // the first Add.
    EXPECT_EQ(accessed.UTCTime(), DAY3.UTCTime());
    EXPECT_EQ(Loaded(store, u"u", u"1;2;3"), "second");
    // Update demands an existing copy and throws, whereas UpdateDocument below reports a missing
    // one by returning false.
    EXPECT_THROW(store.Update(second, u"v", u"", DAY1, false), DocumentsManagerException);
    // Changes dates without taking new data, and may move them back, here from DAY3 to DAY2.
    EXPECT_TRUE(store.UpdateDocument(u"u", u"1;2;3", DAY2));
    EXPECT_FALSE(store.UpdateDocument(u"v", u"1;2;3", DAY2));
    ASSERT_TRUE(store.LoadInfo(u"u", u"1;2;3", added, updated, accessed));
    EXPECT_EQ(updated.UTCTime(), DAY2.UTCTime());
    EXPECT_EQ(accessed.UTCTime(), DAY2.UTCTime());
}

TEST(DocumentsManagerTest, AnUpdateStaysInItsBlockWhileItWastesLessThan1024Bytes)
{
    struct Case {
        std::uint32_t newSize;
        bool stays;
    };
    // The first copy: 3000 data bytes, a block of 3004. A copy that moves
    // to a smaller size takes the first part of its own freed block.
    const Case cases[] = {{3000, true}, {1977, true}, {1975, false}, {3001, false}, {0, false}};
    // A block holds the data plus 4 bytes. 1977 bytes need 1981 of the 3004, wasting 1023, and
    // stay; 1975 need 1979, wasting 1025, and move. 3001 need 3005 and do not fit, and an empty
    // document would waste 3000.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.newSize);
        ScratchDirectory folder;
        {
            DocumentsManager store(StoreConfig(folder.Path()));
            Data data(std::string(3000, 'a'));
            store.Add(data, u"u", u"k", DAY1, false);
            // Takes the 13 bytes right behind the first block, so a larger copy of u cannot simply
            // grow in place.
            Data other("neighbour");
            store.Add(other, u"w", u"k", DAY1, false);
            Commit(store);
            Data update(std::string(c.newSize, 'b'));
            EXPECT_TRUE(store.Update(update, u"u", u"k", DAY2, false));
            // Read before the commit, so the new bytes have to come through the log.
            EXPECT_EQ(Loaded(store, u"u", u"k"), std::string(c.newSize, 'b'));
            Commit(store);
        }
        // The store was closed at the end of the block above, so the tree file can be opened on
        // its own.
        const DocumentRecord record = RecordsOf(folder.Path())[DocumentKey(u"u", u"k")];
        EXPECT_EQ(record.Length, c.newSize + 4);
        if (c.stays) {
            EXPECT_EQ(record.Offset, 0u);
            EXPECT_EQ(record.BlockSize, 3004u);
        } else {
            EXPECT_EQ(record.BlockSize, c.newSize + 4);
            // A larger copy goes behind both blocks, at 3004 + 13 = 3017. A smaller one is placed
            // at 0, the start of the block it has just given up.
            EXPECT_EQ(record.Offset, c.newSize > 3000 ? 3004u + 13u : 0u);
        }
        DocumentsManager store(StoreConfig(folder.Path()));
        EXPECT_EQ(Loaded(store, u"u", u"k"), std::string(c.newSize, 'b'));
        EXPECT_EQ(Loaded(store, u"w", u"k"), "neighbour");
    }
}

TEST(DocumentsManagerTest, CopiesRoundTripCompressedOrNotThroughTheLogAndTheDataFile)
{
    ScratchDirectory folder;
    const std::string text = Filler(100000, 3);
    {
        DocumentsManager store(StoreConfig(folder.Path()));
        Data data(text);
        data.SeekG(500); // read from the beginning whatever the position
        store.Add(data, u"z", u"k", DAY1, true);
        store.Add(data, u"p", u"k", DAY1, false);
        // An empty document is stored in both forms, since compression has no input to work on
        // here.
        Data empty;
        store.Add(empty, u"e", u"k", DAY1, true);
        store.Add(empty, u"f", u"k", DAY1, false);
        // Before the commit, from the log; appended to what the buffer holds.
        Data out("head:");
        ASSERT_TRUE(store.Load(u"z", u"k", out));
        EXPECT_TRUE(out.Bytes() == "head:" + text);
        EXPECT_TRUE(Loaded(store, u"p", u"k") == text);
        // An empty result, not the marker for a missing copy: the document exists with no bytes.
        EXPECT_EQ(Loaded(store, u"e", u"k"), "");
        Commit(store);
        EXPECT_TRUE(Loaded(store, u"z", u"k") == text);
        EXPECT_EQ(Loaded(store, u"f", u"k"), "");
    }
    auto records = RecordsOf(folder.Path());
    const DocumentRecord z = records[DocumentKey(u"z", u"k")];
    EXPECT_TRUE(z.Compressed);
    // Shows that the data really was compressed, to less than half its size; a round trip alone
    // would not prove it.
    EXPECT_LT(z.Length, 50000u);
    EXPECT_FALSE(records[DocumentKey(u"p", u"k")].Compressed);
    EXPECT_EQ(records[DocumentKey(u"p", u"k")].Length, 100004u);
    // Just the 4 bytes in front of the data: compressing an empty document adds nothing to the
    // block.
    EXPECT_EQ(records[DocumentKey(u"e", u"k")].Length, 4u);
    DocumentsManager store(StoreConfig(folder.Path()));
    EXPECT_TRUE(Loaded(store, u"z", u"k") == text);
    EXPECT_TRUE(Loaded(store, u"p", u"k") == text);
}

TEST(DocumentsManagerTest, DeletionsByKeyUriAndDate)
{
    ScratchDirectory folder;
    DocumentsManager store(StoreConfig(folder.Path()));
    Data data("x");
    // "a" is a prefix of "ab", so the queries and deletions by URI below must match whole URIs and
    // not beginnings.
    store.Add(data, u"a", u"1", DAY1, false);
    store.Add(data, u"a", u"2", DAY2, false);
    store.Add(data, u"ab", u"1", DAY3, false);
    store.Add(data, u"b", u"1", DAY2, false);
    EXPECT_EQ(store.GetNumberOfDocuments(), 4u);
    EXPECT_EQ(store.GetNumberOfUniqueDocuments(), 3u);
    std::vector<std::u16string> keys;
    EXPECT_TRUE(store.List(u"a", keys));
    EXPECT_EQ(keys, (std::vector<std::u16string>{u"1", u"2"}));
    EXPECT_FALSE(store.List(u"c", keys));
    std::vector<std::pair<std::u16string, std::u16string>> all;
    store.List(all);
    EXPECT_EQ(all.size(), 4u);
    // Pairs come sorted by URI and then key, so the two copies of "a" fill the first two places.
    EXPECT_EQ(all[2].first, u"ab");
    std::vector<std::u16string> uris;
    store.List(uris);
    // One entry per copy, not per distinct URI, which is why "a" appears twice.
    EXPECT_EQ(uris, (std::vector<std::u16string>{u"a", u"a", u"ab", u"b"}));

    EXPECT_TRUE(store.Exists(u"a"));
    EXPECT_FALSE(store.Exists(u""));
    // Without a key, the deletion takes both copies of the URI.
    EXPECT_TRUE(store.Delete(u"a"));
    EXPECT_FALSE(store.Exists(u"a"));
    EXPECT_TRUE(store.Exists(u"ab", u"1"));
    EXPECT_FALSE(store.Delete(u"a"));
    // Earlier than the date goes; equal stays.
    EXPECT_TRUE(store.Delete(DAY3));
    EXPECT_TRUE(store.Exists(u"ab", u"1"));
    EXPECT_FALSE(store.Exists(u"b", u"1"));
    // The one copy left is dated DAY3, so nothing is older and the call reports false.
    EXPECT_FALSE(store.Delete(DAY1));
    EXPECT_TRUE(store.Delete(u"ab", u"1"));
    EXPECT_FALSE(store.Delete(u"ab", u"1"));
    EXPECT_EQ(store.GetNumberOfDocuments(), 0u);
    // Keys longer than any record are simply missing.
    const std::u16string huge(7000, u'h');
    EXPECT_FALSE(store.Exists(huge));
    EXPECT_FALSE(store.Exists(huge, u""));
    EXPECT_FALSE(store.Delete(huge, u""));
    EXPECT_FALSE(store.Delete(huge));
    EXPECT_FALSE(store.Load(huge, u"", data));
    // Queries treat an oversized key as absent, but storing one cannot succeed. The exception is
    // the record tree's own, and the count after it shows that the failed Add left no record
    // behind.
    EXPECT_THROW(store.Add(data, huge, u"", DAY1, false), VorskBTree::BTreeRecordTooLargeException);
    EXPECT_EQ(store.GetNumberOfDocuments(), 0u);
}

TEST(DocumentsManagerTest, AccessDatesAreStampedOnlyWhenAsked)
{
    ScratchDirectory folder;
    {
        DocumentsManager store(StoreConfig(folder.Path(), false, true));
        Data data("x");
        store.Add(data, u"a", u"k", DAY1, false);
        Commit(store);
        Data out;
        ASSERT_TRUE(store.Load(u"a", u"k", out));
        Vorsk::DateTime added, updated, accessed;
        store.LoadInfo(u"a", u"k", added, updated, accessed);
        EXPECT_EQ(updated.UTCTime(), DAY1.UTCTime());
        // Load stamps the current time, which is later than DAY3, and leaves the update date
        // alone.
        EXPECT_GT(accessed.UTCTime(), DAY3.UTCTime());
        // The stamp is a change to the record, so it needs a commit of its own.
        Commit(store);
    }
    // Read-only together with access stamping: loading would have to write the date, so even Load
    // is refused.
    DocumentsManager readOnly(StoreConfig(folder.Path(), true, true));
    Data out;
    EXPECT_THROW(readOnly.Load(u"a", u"k", out), DocumentsManagerException);
}

TEST(DocumentsManagerTest, AReadOnlyStoreRefusesEveryChangeAndKeepsItsFiles)
{
    ScratchDirectory folder;
    {
        DocumentsManager store(StoreConfig(folder.Path()));
        Data data("x");
        store.Add(data, u"a", u"k", DAY1, false);
        Commit(store);
    }
    // Both files are kept byte for byte, to prove later that neither the refusals nor the recovery
    // wrote to them.
    const std::string info = ReadFile(folder.File("RepositoryInfo"));
    const std::string dat = ReadFile(folder.File("Repository.dat"));
    DocumentsManager store(StoreConfig(folder.Path(), true));
    Data data("y");
    std::atomic<bool> cancel{false};
    // Most of these would have something to do: the copy "a" exists and is older than DAY3. A
    // refusal therefore cannot be mistaken for a call that found nothing.
    const std::function<void()> changes[] = {
        [&] { store.Add(data, u"b", u"k", DAY1, false); },
        [&] { store.Update(data, u"a", u"k", DAY1, false); },
        [&] { store.AddOrUpdate(data, u"a", u"k", DAY1, false); },
        [&] { store.UpdateDocument(u"a", u"k", DAY1); },
        [&] { store.Delete(DAY3); },
        [&] { store.Delete(u"a"); },
        [&] { store.Delete(u"a", u"k"); },
        [&] { store.Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), cancel); },
        [&] { store.PreCommit(); },
        [&] { store.Commit(); },
        [&] { store.Rollback(); },
    };
    // Each call must throw the store's exception with message 1. An exception of another type
    // escapes the handler and fails the test.
    for (const auto& change : changes) {
        try {
            change();
            ADD_FAILURE() << "not refused";
        } catch (const DocumentsManagerException& e) {
            EXPECT_EQ(e.What(), MessageText(1));
        }
    }
    // Recovery is accepted on a read-only store, unlike Commit and Rollback, and the checks below
    // show that it leaves the files as they were.
    store.RecoverStableState();
    EXPECT_EQ(Loaded(store, u"a", u"k"), "x");
    EXPECT_EQ(ReadFile(folder.File("RepositoryInfo")), info);
    EXPECT_EQ(ReadFile(folder.File("Repository.dat")), dat);
    EXPECT_FALSE(VorskFile::PathT<char>(folder.File("Repository.trm")).Exists());
}

TEST(DocumentsManagerTest, ABlockWithoutItsMarkerIsCorrupted)
{
    ScratchDirectory folder;
    {
        DocumentsManager store(StoreConfig(folder.Path()));
        Data data("hello");
        store.Add(data, u"a", u"k", DAY1, false);
        Commit(store);
    }
    std::string dat = ReadFile(folder.File("Repository.dat"));
    // The only block starts at offset 0 and its first 4 bytes precede the data, so this damages
    // the marker and leaves "hello" and the record intact.
    dat[0] = 'X';
    Vorsk::Testing::WriteFile(folder.File("Repository.dat"), dat);
    DocumentsManager store(StoreConfig(folder.Path()));
    Data out;
    try {
        store.Load(u"a", u"k", out);
        ADD_FAILURE() << "loaded";
    } catch (const DocumentsManagerException& e) {
        EXPECT_EQ(e.What(), MessageText(2));
    }
    // Iteration skips the data and goes on.
    store.AcquireIterator();
    std::u16string uri, key;
    Vorsk::DateTime a, u, c;
    // The document is still returned with its URI and dates but without bytes, so one damaged
    // block does not end an iteration.
    EXPECT_TRUE(store.NextDocument(uri, key, a, u, c, out));
    EXPECT_EQ(out.Size(), 0u);
    EXPECT_FALSE(store.NextDocument(uri, key, a, u, c, out));
}

TEST(DocumentsManagerTest, IterationReadsPendingBlocksThroughTheLog)
{
    ScratchDirectory folder;
    DocumentsManager store(StoreConfig(folder.Path()));
    Data one("one");
    Data two("two");
    Data three("three");
    store.Add(one, u"a", u"k", DAY1, false);
    store.Add(two, u"b", u"k", DAY1, true);
    Commit(store);
    // b's block is reused in the open transaction by c.
    store.Delete(u"b", u"k");
    // Until the commit, the data file still holds b's old bytes in that block. An iterator reading
    // the file directly would return them for c.
    store.Add(three, u"c", u"k", DAY2, false);
    std::u16string uri, key;
    Vorsk::DateTime a, u, c;
    Data out;
    std::u16string keys;
    // Without AcquireIterator there is no position: NextDocument reports the end, and skipping has
    // no effect on the iteration started later.
    EXPECT_FALSE(store.NextDocument(uri, key, a, u, c, out));
    store.SkipDocuments(3);
    store.AcquireIterator();
    std::vector<std::string> seen;
    while (store.NextDocument(uri, key, a, u, c, out)) {
        seen.push_back(Vorsk::Testing::Utf8(uri) + "=" + out.Bytes());
        // Emptied between documents so that each entry in seen holds the bytes of one document.
        out.Clear();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"a=one", "c=three"}));
    store.AcquireIterator();
    // Skips "a"; "b" is deleted in the open transaction and not counted, so the next document is
    // "c".
    store.SkipDocuments(1);
    ASSERT_TRUE(store.NextDocument(uri, key, a, u, c, out));
    EXPECT_EQ(uri, u"c");
    store.ReleaseIterator();
    EXPECT_FALSE(store.NextDocument(uri, key, a, u, c, out));
}

TEST(DocumentsManagerTest, RollbackAndRecoveryAfterPreCommit)
{
    ScratchDirectory folder;
    {
        DocumentsManager store(StoreConfig(folder.Path()));
        Data data("kept");
        store.Add(data, u"a", u"k", DAY1, false);
        Commit(store);
        Data more("dropped");
        store.Add(more, u"b", u"k", DAY1, false);
        store.Delete(u"a", u"k");
        // Undoes the addition and the deletion together, leaving the state of the last commit.
        store.Rollback();
        EXPECT_EQ(store.GetNumberOfDocuments(), 1u);
        EXPECT_EQ(Loaded(store, u"a", u"k"), "kept");
        EXPECT_EQ(Loaded(store, u"b", u"k"), "<missing>");
        store.Add(more, u"c", u"k", DAY1, false);
        // The store is closed after this without Commit or Rollback, as if the process had stopped
        // between the two halves.
        store.PreCommit();
        EXPECT_TRUE(store.GetPreCommitDone());
        // Readable while pre-committed; no change until Commit or Rollback.
        EXPECT_EQ(Loaded(store, u"c", u"k"), "dropped");
        // The refusal comes from the record tree, hence its exception type and not the store's
        // own.
        EXPECT_THROW(store.Add(more, u"d", u"k", DAY1, false), VorskBTree::BTreeException);
        // Stopped here.
    }
    DocumentsManager store(StoreConfig(folder.Path()));
    // Completes the pre-committed transaction instead of dropping it, so "c" is there afterwards.
    store.RecoverStableState();
    EXPECT_EQ(Loaded(store, u"c", u"k"), "dropped");
    EXPECT_EQ(Loaded(store, u"a", u"k"), "kept");
    EXPECT_FALSE(VorskFile::PathT<char>(folder.File("Repository.trd")).Exists());
    // The size reported covers more than the data file alone.
    EXPECT_GT(store.GetSizeInBytes(), ReadFile(folder.File("Repository.dat")).size());
}

// ---- Compaction -------------------------------------------------------------------------

class ProgressRecorder : public Vorsk::LogEntry {
public:
    // Keeps each reported value in order and still passes it to the base class.
    void SetProgress(double progress) override
    {
        values.push_back(progress);
        LogEntry::SetProgress(progress);
    }
    std::vector<double> values;
};

TEST(DocumentsManagerShrinkTest, AnEmptyStoreShrinksToEmptyFiles)
{
    ScratchDirectory folder;
    DocumentsManager store(StoreConfig(folder.Path()));
    std::atomic<bool> cancel{false};
    // Works without a log entry to report to; the null pointer simply means no progress.
    EXPECT_TRUE(store.Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), cancel));
    EXPECT_EQ(ReadFile(folder.File("Repository.dat.Shrink")).size(), 0u);
    // A free list without blocks is stored as four zero bytes, not as an empty file.
    EXPECT_EQ(Vorsk::Testing::Hex(ReadFile(folder.File("Repository.pel.Shrink"))), "00 00 00 00");
    store.ApplyShrink();
    EXPECT_EQ(store.GetNumberOfDocuments(), 0u);
    EXPECT_EQ(ReadFile(folder.File("Repository.dat")).size(), 0u);
    // The swap uses the compacted copy up, so its name is gone afterwards.
    EXPECT_FALSE(VorskFile::PathT<char>(folder.File("Repository.dat.Shrink")).Exists());
}

TEST(DocumentsManagerShrinkTest, PackedBlocksFollowTheKeyOrder)
{
    ScratchDirectory folder;
    std::map<std::u16string, std::string> expected;
    {
        DocumentsManager store(StoreConfig(folder.Path()));
        // Added in reverse key order, some moved, some deleted.
        for (int i = 39; i >= 0; --i) {
            const std::u16string uri = u"u" + std::u16string(1, char16_t(u'A' + i));
            // Sizes run from 500 to 1943 bytes, so the blocks differ and a wrong offset cannot go
            // unnoticed.
            Data data(Filler(500 + 37 * i, i));
            store.Add(data, uri, u"k", DAY1, i % 3 == 0);
            expected[uri] = data.Bytes();
        }
        Commit(store);
        // The new copies have at least 3000 bytes, more than any first copy, so these ten
        // documents have to leave their blocks.
        for (int i = 0; i < 40; i += 4) {
            const std::u16string uri = u"u" + std::u16string(1, char16_t(u'A' + i));
            Data data(Filler(3000 + i, 100 + i));
            store.Update(data, uri, u"k", DAY2, false);
            expected[uri] = data.Bytes();
        }
        // Deletes 1, 6, ... 36, which is eight documents and leaves 32. Numbers 16 and 36 were
        // moved just before.
        for (int i = 1; i < 40; i += 5) {
            const std::u16string uri = u"u" + std::u16string(1, char16_t(u'A' + i));
            store.Delete(uri, u"k");
            expected.erase(uri);
        }
        // Shrink commits what is pending.
        std::atomic<bool> cancel{false};
        Vorsk::SmartPtr<ProgressRecorder> progress(new ProgressRecorder);
        EXPECT_TRUE(store.Shrink(progress, cancel));
        // Readers see the live store until the swap.
        EXPECT_TRUE(Loaded(store, u"uA", u"k") == expected[u"uA"]);
        store.ApplyShrink();
        for (const auto& [uri, bytes] : expected)
            EXPECT_TRUE(Loaded(store, uri, u"k") == bytes) << Vorsk::Testing::Utf8(uri);
        // Records 2, 4, 6 ... of the 32 report 0.05 more each.
        ASSERT_EQ(progress->values.size(), 16u);
        EXPECT_DOUBLE_EQ(progress->values[0], 0.0);
        // Sixteen values are a leading 0 and fifteen steps, so the last is 0.75; progress does not
        // reach 1 by itself.
        EXPECT_NEAR(progress->values.back(), 0.05 * 15, 1e-9);
    }
    std::uint64_t offset = 0;
    for (const auto& [key, record] : RecordsOf(folder.Path())) {
        // Each block must start exactly where the one before it ended, beginning at 0, so there
        // are neither gaps nor overlaps.
        EXPECT_EQ(record.Offset, offset);
        // Packing also drops the slack that in-place updates may leave inside a block.
        EXPECT_EQ(record.BlockSize, record.Length);
        offset += record.Length;
    }
    // The file ends with the last block, so nothing is left over behind it.
    EXPECT_EQ(ReadFile(folder.File("Repository.dat")).size(), offset);
    EXPECT_EQ(Vorsk::Testing::Hex(ReadFile(folder.File("Repository.pel"))), "00 00 00 00");
    DocumentsManager store(StoreConfig(folder.Path()));
    EXPECT_TRUE(Loaded(store, u"uC", u"k") == expected[u"uC"]);
    EXPECT_EQ(Loaded(store, u"uB", u"k"), "<missing>");
}

TEST(DocumentsManagerShrinkTest, ProgressForFortyRecords)
{
    ScratchDirectory folder;
    DocumentsManager store(StoreConfig(folder.Path()));
    // Progress depends on the number of records, so one byte of data in each is enough.
    for (int i = 0; i < 40; ++i) {
        Data data("d");
        store.Add(data, u"u" + std::u16string(1, char16_t(u'0' + i)), u"k", DAY1, false);
    }
    std::atomic<bool> cancel{false};
    Vorsk::SmartPtr<ProgressRecorder> progress(new ProgressRecorder);
    store.Shrink(progress, cancel);
    // 0, then records 3, 6, ..., 39.
    ASSERT_EQ(progress->values.size(), 14u);
    // Thirteen steps after the leading 0 end at 0.65.
    for (std::size_t i = 0; i < progress->values.size(); ++i)
        EXPECT_NEAR(progress->values[i], 0.05 * double(i), 1e-9);
    // Drops the compacted copies without swapping them in.
    store.CancelShrink();
}

TEST(DocumentsManagerShrinkTest, CancelBeforeTheStartCopiesNothing)
{
    ScratchDirectory folder;
    DocumentsManager store(StoreConfig(folder.Path()));
    Data data("x");
    store.Add(data, u"a", u"k", DAY1, false);
    std::atomic<bool> cancel{true};
    // A cancelled run also returns true, so the return value does not tell a caller whether the
    // copies are complete.
    EXPECT_TRUE(store.Shrink(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), cancel));
    EXPECT_EQ(ReadFile(folder.File("Repository.dat.Shrink")).size(), 0u);
    // The files stay for the caller to cancel: exactly those of the pattern.
    Vorsk::Testing::WriteFile(folder.File("Other.dat.Shrink"), "other");
    // Another store's name and a longer suffix: a loose match on "Shrink" would delete these files
    // as well.
    Vorsk::Testing::WriteFile(folder.File("Repository.dat.Shrinkage"), "other");
    store.CancelShrink();
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path()))
        if (entry.path().string().find("Shrink") != std::string::npos)
            left.push_back(entry.path().filename().string());
    // Directory order is unspecified, so the names are sorted before they are compared.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"Other.dat.Shrink", "Repository.dat.Shrinkage"}));
    // Without copies ApplyShrink changes nothing.
    store.ApplyShrink();
    EXPECT_EQ(Loaded(store, u"a", u"k"), "x");
}

} // namespace
} // namespace DocumentsManagerNS
