// Indexed documents: placing units, pending index records, the weight
// cache, rank changes, deletions, the journal's records, a stopped commit,
// the information stream, compaction, and a child killed at every step.

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/KIETransaction.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskFileExceptions.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace {

using Tolvan::FileIndexedDocuments;
using Tolvan::RankingEngineDocWeight;
namespace Layout = Tolvan::SliceTransactionLayout;

// Exercises a document store made of an index of 27-byte records, a data file of variable-length
// units and a list of free space. Helpers build the bytes of a document record, the store places
// them, and the tests compare weights, files and journal with values computed separately. A change
// goes through BeginTransaction, the edits, PreCommit, which leaves a journal, and Commit, which
// replays it into the files. The later tests interrupt that path by a stop flag, a rollback or a
// killed process and check what recovery leaves. This flag stays false and is passed wherever no
// stop is wanted.
const std::atomic<bool> g_DocumentsGo{false};

// Reads in binary mode so that the bytes compare exactly. A file that cannot be opened gives an
// empty string.
std::string DocumentsFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Depends on nothing but its arguments, so a test can rebuild the expected weight from the id: 4
// gives title length 4, date 1000004 and collection 1. That collection is independent of the one
// passed to AddDocument.
RankingEngineDocWeight DocumentsWeight(std::uint32_t id, float rank = 0)
{
    RankingEngineDocWeight weight;
    weight.SetTitleLength(static_cast<std::uint8_t>(id % 60));
    weight.SetDocumentDate(1000000 + id);
    weight.SetLinkRank(rank);
    weight.SetCollectionID(static_cast<std::uint16_t>(id % 3));
    return weight;
}

struct DocumentsUnit {
    std::string stored;
    // Empty when the document has no words; the unit then still carries a length field of 0.
    std::string words;
};

// The stored document and word block of document `id`.
DocumentsUnit MakeDocumentsUnit(std::uint32_t id, std::uint16_t collection, std::uint32_t originalSize,
                                std::uint32_t wordCount, bool shingles = true, bool reference = false)
{
    Tolvan::IndexedDocument document(id);
    document.SetCollectionID(collection);
    document.SetOriginalSize(originalSize);
    document.SetIsReference(reference);
    document.SetURI("file:///share/doc" + std::to_string(id) + ".txt");
    document.SetTitle(u"Document " + std::u16string(1, static_cast<char16_t>(u'A' + id % 26)));
    // Without shingles the bag stays empty, which makes DeleteDocument return false for the
    // document.
    if (shingles)
        document.GetShingleBag().ExtractShingles(u"the quick brown fox jumps over the lazy dog", 3, 100);
    Vorsk::ByteStreamBuf storedBytes;
    Vorsk::BinaryStream stream(storedBytes);
    document.Save(stream);
    DocumentsUnit unit;
    unit.stored = Layout::CompressBlock(storedBytes.Bytes());
    if (wordCount != 0) {
        std::vector<std::pair<std::u16string, std::uint8_t>> words;
        // Word w is stored with the number w, so three words are worda 0, wordb 1 and wordc 2.
        // Deleting the document later counts them as 1, 2 and 3, one more than stored.
        for (std::uint32_t w = 0; w < wordCount; ++w)
            words.emplace_back(u"word" + std::u16string(1, static_cast<char16_t>(u'a' + w)), static_cast<std::uint8_t>(w));
        unit.words = Layout::EncodeWordBlock(words);
    }
    return unit;
}

// The part of a document record after its collection field.
std::string DocumentsRecordTail(std::uint32_t originalSize, const RankingEngineDocWeight& weight,
                                const DocumentsUnit& unit)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << originalSize;
    // The weight takes 15 bytes here and in the index, where it follows an 8-byte offset and a
    // 4-byte length to make 27.
    stream.Write(&weight, 15);
    stream << static_cast<std::uint32_t>(unit.stored.size()) << static_cast<std::uint32_t>(unit.words.size());
    stream.Write(unit.stored.data(), static_cast<std::uint32_t>(unit.stored.size()));
    // The word length appears a second time because it belongs to the unit: from the stored bytes
    // onwards, the record is exactly what lands in the data file.
    stream << static_cast<std::uint32_t>(unit.words.size());
    stream.Write(unit.words.data(), static_cast<std::uint32_t>(unit.words.size()));
    return buffer.Bytes();
}

Tolvan::KeywordIndexEngineConfig DocumentsConfig(const std::string& folder)
{
    // Three different numbers, so that the first test can tell physical, mirror and slice id apart
    // on a loaded document.
    Tolvan::KeywordIndexEngineConfig config(1, 2, 3);
    config.SetIndexFilesPath(std::u16string(folder.begin(), folder.end()));
    return config;
}

bool SameDocumentsWeight(const RankingEngineDocWeight& a, const RankingEngineDocWeight& b)
{
    // Compares raw bytes, so ranks must match to the last bit and not just nearly.
    return std::memcmp(&a, &b, 15) == 0;
}

// The operation codes of a closed plain journal, with the byte count of
// each record 2 and 4.
std::vector<std::pair<std::uint32_t, std::uint32_t>> DocumentsJournalOps(const std::string& path)
{
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ops;
    Tolvan::KIETransaction journal(path, false);
    journal.Open(true);
    Vorsk::BinaryStream& stream = journal.GetStream();
    std::uint32_t indexSize = 0;
    std::uint64_t dataSize = 0;
    // The file sizes stand before the first operation and have to be read past. Records carry no
    // overall length, so each field must be read at its exact width or every later code would be
    // misread.
    stream >> indexSize >> dataSize;
    for (;;) {
        std::uint32_t code = 0;
        stream >> code;
        if (code == 0) {
            std::uint64_t offset = 0;
            std::uint32_t bytes = 0;
            // Data units are addressed by a 64-bit offset, index records below by a 32-bit one;
            // the payload is read only to reach the next code.
            stream >> offset >> bytes;
            std::string skip(bytes, '\0');
            stream.Read(skip.data(), bytes);
            ops.emplace_back(0, bytes);
        } else if (code == 2 || code == 4) {
            std::uint32_t offset = 0;
            std::uint32_t bytes = 0;
            stream >> offset >> bytes;
            std::string skip(bytes, '\0');
            stream.Read(skip.data(), bytes);
            ops.emplace_back(code, bytes);
        } else if (code == 1) {
            std::uint32_t id = 0, offset = 0;
            std::uint16_t collection = 0;
            stream >> id >> collection >> offset;
            // Carries the document id in the second place, where the other codes have a byte count
            // or 0.
            ops.emplace_back(1, id);
        } else {
            // Operation 3, the free list, closes the journal, so its body is left unread. Any
            // other unknown code ends the walk too and shows up in the result.
            ops.emplace_back(code, 0);
            break;
        }
    }
    journal.Close();
    return ops;
}

class Documents : public testing::Test {
protected:
    // Opens the store on first use. A test can reset m_Store, change the files on disk and get a
    // freshly opened store from the next call.
    FileIndexedDocuments& Store()
    {
        if (!m_Store)
            m_Store = std::make_unique<FileIndexedDocuments>(DocumentsConfig(m_Folder.Path()), false);
        return *m_Store;
    }

    // Needs a transaction begun by the caller. The default size, word count and rank are those
    // that other tests pass to MakeDocumentsUnit when they rebuild the unit.
    void Add(std::uint32_t id, std::uint16_t collection = 1, std::uint32_t originalSize = 100,
             std::uint32_t words = 3, float rank = 0)
    {
        const std::string tail = DocumentsRecordTail(originalSize, DocumentsWeight(id, rank),
                                                     MakeDocumentsUnit(id, collection, originalSize, words));
        Vorsk::ByteStreamBuf buffer(tail);
        Vorsk::BinaryStream stream(buffer);
        Store().AddDocument(id, collection, stream);
    }

    // Runs both halves with a flag that never stops them. Tests that inspect the journal call the
    // two themselves and read it in between.
    void Commit()
    {
        Store().PreCommit(g_DocumentsGo);
        Store().Commit(g_DocumentsGo);
    }

    void AddCommitted(std::initializer_list<std::uint32_t> ids)
    {
        Store().BeginTransaction();
        for (std::uint32_t id : ids)
            Add(id);
        Commit();
    }

    std::string Path(const char* extension) const { return m_Folder.File(std::string("Documents") + extension); }

    // Declared before the store, so the store is destroyed first and the folder object outlives
    // it.
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<FileIndexedDocuments> m_Store;
};

TEST_F(Documents, NewStoreStartsEmptyAndPlacesTheFirstUnitAtZero)
{
    FileIndexedDocuments& store = Store();
    EXPECT_FALSE(store.IsDocumentValid(0));
    EXPECT_EQ(store.GetWeightCount(), 0u);
    ASSERT_EQ(store.GetFreeList().Count(), 1u);
    // Pairs in this view are size first, then offset: one block of the largest 64-bit size
    // starting at 0, so the space behind the last unit counts as free.
    EXPECT_EQ(*store.GetFreeList().BySize().begin(), std::make_pair(~std::uint64_t{0}, std::uint64_t{0}));
    AddCommitted({0});
    const std::string record = DocumentsFileBytes(Path(".dix"));
    // One record is 8 bytes of offset, 4 of stored length and 15 of weight.
    ASSERT_EQ(record.size(), 27u);
    // Starts at a wrong value, so that the 0 checked below must come from the file.
    std::uint64_t offset = 99;
    std::memcpy(&offset, record.data(), 8);
    EXPECT_EQ(offset, 0u);
    // The record: offset, L1, the weight as stored.
    const DocumentsUnit unit = MakeDocumentsUnit(0, 1, 100, 3);
    std::uint32_t storedLength = 0;
    std::memcpy(&storedLength, record.data() + 8, 4);
    EXPECT_EQ(storedLength, unit.stored.size());
    const RankingEngineDocWeight weight = DocumentsWeight(0);
    EXPECT_EQ(record.substr(12), std::string(reinterpret_cast<const char*>(&weight), 15));
    // The unit, exactly as the record carried it.
    const auto wordsLength = static_cast<std::uint32_t>(unit.words.size());
    EXPECT_EQ(DocumentsFileBytes(Path(".din")),
              unit.stored + std::string(reinterpret_cast<const char*>(&wordsLength), 4) + unit.words);
    const auto document = store.LoadDocument(0);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->GetURI(), "file:///share/doc0.txt");
    EXPECT_EQ(document->GetPhysicalID(), 1u);
    EXPECT_EQ(document->GetMirrorID(), 2u);
    EXPECT_EQ(document->GetSliceID(), 3u);
    Vorsk::ByteStreamBuf words;
    store.LoadWCLBuffer(0, words);
    EXPECT_EQ(words.Bytes(), unit.words);
}

TEST_F(Documents, AGapOfIdsGetsEmptyRecordsAndZeroWeights)
{
    AddCommitted({0, 1, 2, 3, 4});
    AddCommitted({10});
    FileIndexedDocuments& store = Store();
    // An id is valid once the index reaches past it, even if no document was ever added there;
    // being indexed is the stricter question.
    EXPECT_TRUE(store.IsDocumentValid(7));
    EXPECT_FALSE(store.DocumentIsIndexed(7));
    EXPECT_TRUE(store.DocumentIsIndexed(10));
    EXPECT_FALSE(store.LoadDocument(7));
    EXPECT_TRUE(store.LoadDocument(10));
    // Adding 10 after 4 fills the index up to it: eleven records, five of them empty.
    EXPECT_EQ(DocumentsFileBytes(Path(".dix")).size(), 11u * 27);
    store.ReadLockCache();
    for (std::uint32_t id = 5; id < 10; ++id)
        EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(id), RankingEngineDocWeight{})) << id;
    EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(10), DocumentsWeight(10)));
    store.ReadUnlockCache();
    // The weights are compared before and after this call, since it must neither shift nor drop an
    // entry.
    store.RecoveryDone();
    EXPECT_EQ(store.GetWeightCount(), 11u);
    EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(10), DocumentsWeight(10)));
}

TEST_F(Documents, AnAddedWeightIsVisibleBeforeCommit)
{
    FileIndexedDocuments& store = Store();
    store.BeginTransaction();
    Add(3);
    EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(3), DocumentsWeight(3)));
    // The weight goes into the cache at once, but the document cannot be loaded until the commit
    // has run. DocumentIsIndexed already says yes in between.
    EXPECT_FALSE(store.LoadDocument(3));
    EXPECT_TRUE(store.DocumentIsIndexed(3));
    Commit();
    EXPECT_TRUE(store.LoadDocument(3));
}

TEST_F(Documents, TenThousandRecordsMakeOneIndexRecordOperation)
{
    for (const std::uint32_t count : {10000u, 10001u}) {
        SCOPED_TRACE(count);
        const Vorsk::Testing::ScratchDirectory folder;
        FileIndexedDocuments store(DocumentsConfig(folder.Path()), false);
        // The stored part need not be a real compressed document, as nothing loads it. Its unit is
        // 6 + 4 + 0 = 10 bytes.
        const std::string tail = DocumentsRecordTail(5, DocumentsWeight(1), DocumentsUnit{"stored", ""});
        store.BeginTransaction();
        for (std::uint32_t id = 0; id < count; ++id) {
            Vorsk::ByteStreamBuf buffer(tail);
            Vorsk::BinaryStream stream(buffer);
            store.AddDocument(id, 1, stream);
        }
        store.PreCommit(g_DocumentsGo);
        const auto ops = DocumentsJournalOps(folder.File("Documents.dtr"));
        // Index records are collected and written to the journal in batches of 10000. The first
        // batch is 100000 bytes of units and 10000 * 27 = 270000 bytes of records; document 10001
        // starts a second pair of 10 and 27 bytes.
        std::vector<std::pair<std::uint32_t, std::uint32_t>> expected;
        expected.emplace_back(0, 10000u * 10);
        expected.emplace_back(2, 270000);
        if (count == 10001) {
            expected.emplace_back(0, 10);
            expected.emplace_back(2, 27);
        }
        expected.emplace_back(3, 0);
        EXPECT_EQ(ops, expected);
        store.Commit(g_DocumentsGo);
        EXPECT_EQ(std::filesystem::file_size(folder.File("Documents.dix")), count * 27u);
    }
}

TEST_F(Documents, RankChangeAfterAdditionsInJournalOrder)
{
    AddCommitted({0, 1, 2});
    FileIndexedDocuments& store = Store();
    store.BeginTransaction();
    Add(3);
    Add(4);
    Add(5);
    // Document 1 is already committed while 3 to 5 are still pending, so additions and rank change
    // meet in one journal.
    store.UpdateDocumentRankValue({{1, 0.75f}}, g_DocumentsGo);
    store.PreCommit(g_DocumentsGo);
    const auto ops = DocumentsJournalOps(Path(".dtr"));
    ASSERT_EQ(ops.size(), 4u);
    EXPECT_EQ(ops[0].first, 0u);
    // Three records of 27 bytes for the additions, placed before the rank change. Replay follows
    // this order, and the additions must still load after it.
    EXPECT_EQ(ops[1], std::make_pair(2u, 81u));
    // Again three whole records, although only one rank differs.
    EXPECT_EQ(ops[2], std::make_pair(4u, 81u));
    EXPECT_EQ(ops[3].first, 3u);
    store.Commit(g_DocumentsGo);
    for (std::uint32_t id : {3u, 4u, 5u})
        EXPECT_TRUE(store.LoadDocument(id));
    EXPECT_EQ(store.GetDocumentWeight(1).GetLinkRank(), 0.75f);
    EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(4), DocumentsWeight(4)));
}

TEST_F(Documents, RankDifferencesAndRanksOutsideTheList)
{
    FileIndexedDocuments& store = Store();
    store.BeginTransaction();
    // Each starting rank picks one case. Changes of 0.00005 are ignored and 0.0002 is written, so
    // the threshold lies between them; the kill test's model uses 0.0001.
    const float ranks[] = {0.5f, 0.5f, 0.00005f, 0.2f, 0.3f, 0.4f};
    for (std::uint32_t id = 0; id < 6; ++id)
        Add(id, 1, 100, 3, ranks[id]);
    Commit();
    store.BeginTransaction();
    // 0: 0.5002 against 0.5 is written; 1: 0.50005 is not; 2 and 3 are not
    // listed (0.00005 stays, 0.2 becomes 0); 4 listed; 5 after the list.
    store.UpdateDocumentRankValue({{0, 0.5002f}, {1, 0.50005f}, {4, 0.3f}}, g_DocumentsGo);
    Commit();
    EXPECT_EQ(store.GetDocumentWeight(0).GetLinkRank(), 0.5002f);
    EXPECT_EQ(store.GetDocumentWeight(1).GetLinkRank(), 0.5f);
    EXPECT_EQ(store.GetDocumentWeight(2).GetLinkRank(), 0.00005f);
    EXPECT_EQ(store.GetDocumentWeight(3).GetLinkRank(), 0.0f);
    EXPECT_EQ(store.GetDocumentWeight(4).GetLinkRank(), 0.3f);
    // The change reaches no further than the last listed id, 4, so 5 is not reset to 0 as 3 was.
    EXPECT_EQ(store.GetDocumentWeight(5).GetLinkRank(), 0.4f);
}

TEST_F(Documents, DeletionFreesTheUnitIntoOneBlockAndCountsItsWords)
{
    AddCommitted({0, 1, 2, 3});
    FileIndexedDocuments& store = Store();
    std::map<std::u16string, std::uint32_t> words;
    store.BeginTransaction();
    EXPECT_TRUE(store.DeleteDocument(0, words));
    EXPECT_TRUE(store.DeleteDocument(2, words));
    Commit();
    // [unit 0][unit 1][unit 2][unit 3][free...]: deleting 1 joins 0 and 2.
    store.BeginTransaction();
    // Forgets the words of 0 and 2, so the counts checked below come from document 1 alone.
    words.clear();
    EXPECT_TRUE(store.DeleteDocument(1, words));
    EXPECT_FALSE(store.DeleteDocument(1, words)) << "a second deletion does nothing";
    EXPECT_FALSE(store.DeleteDocument(9, words));
    Commit();
    const auto& blocks = store.GetFreeList().ByOffset();
    // Units 0 to 2 form one block and the open end behind unit 3 is the other; neighbours left
    // unjoined would make four.
    ASSERT_EQ(blocks.size(), 2u);
    const std::uint64_t unitSize = MakeDocumentsUnit(0, 1, 100, 3).stored.size() + 4 +
                                   MakeDocumentsUnit(0, 1, 100, 3).words.size();
    EXPECT_EQ(blocks.begin()->first, 0u);
    // Allows a few bytes less than three times unit 0, since the compressed size can vary with the
    // id, URI and title.
    EXPECT_GE(blocks.begin()->second, 3 * unitSize - 10);
    EXPECT_EQ(words, (std::map<std::u16string, std::uint32_t>{{u"worda", 1}, {u"wordb", 2}, {u"wordc", 3}}));
    EXPECT_FALSE(store.LoadDocument(1));
    EXPECT_FALSE(store.DocumentIsIndexed(1));
    // The set is indexed by document id and remembers the deletion after the record has been
    // emptied.
    EXPECT_TRUE(store.GetDeletedDocuments().at(1));
    // A document without word block counts nothing.
    store.BeginTransaction();
    {
        const std::string tail = DocumentsRecordTail(10, DocumentsWeight(4), MakeDocumentsUnit(4, 1, 10, 0, false));
        Vorsk::ByteStreamBuf buffer(tail);
        Vorsk::BinaryStream stream(buffer);
        store.AddDocument(4, 1, stream);
    }
    Commit();
    store.BeginTransaction();
    words.clear();
    // False does not mean that nothing happened: the weight is empty after the commit below. The
    // same result also stands for a second deletion and for an id past the end.
    EXPECT_FALSE(store.DeleteDocument(4, words)) << "an empty shingle bag";
    EXPECT_TRUE(words.empty());
    Commit();
    EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(4), RankingEngineDocWeight{}));
}

std::atomic<int> g_DocumentsReplayed{0};
// Separate from g_DocumentsGo because the hook sets it; it must be cleared before each commit that
// is to be stopped.
std::atomic<bool> g_DocumentsStop{false};

// Raises the stop flag at the second replayed record, so the commit is interrupted with part of
// the journal applied.
void StopDocumentsReplay(Tolvan::Testing::KIECrashPoint point)
{
    if (point == Tolvan::Testing::KIECrashPoint::DOCUMENTS_RECORD_REPLAYED && ++g_DocumentsReplayed == 2)
        g_DocumentsStop = true;
}

TEST_F(Documents, StoppedCommitThenForceQuitThenCommitEqualsOneCommit)
{
    const Vorsk::Testing::ScratchDirectory other;
    FileIndexedDocuments straight(DocumentsConfig(other.Path()), false);
    FileIndexedDocuments& stopped = Store();
    // Both stores get the same edits in each round, and the straight one commits in a single go.
    // Comparing files at the end shows whether replaying over a half-finished commit changes the
    // outcome.
    for (int round = 0; round < 3; ++round) {
        for (FileIndexedDocuments* store : {&stopped, &straight}) {
            std::map<std::u16string, std::uint32_t> words;
            store->BeginTransaction();
            for (std::uint32_t k = 0; k < 5; ++k) {
                // Round 1 adds ids 5 to 9, for example. Since k is also the word count, the first
                // document of each round has no word block.
                const std::uint32_t id = round * 5 + k;
                const std::string tail = DocumentsRecordTail(id, DocumentsWeight(id), MakeDocumentsUnit(id, 2, id, k));
                Vorsk::ByteStreamBuf buffer(tail);
                Vorsk::BinaryStream stream(buffer);
                store->AddDocument(id, 2, stream);
            }
            // Removes a document of the round before: 3 in round 1 and 8 in round 2.
            if (round > 0)
                store->DeleteDocument(round * 5 - 2, words);
            store->UpdateDocumentRankValue({{0, 0.1f * round}}, g_DocumentsGo);
            store->PreCommit(g_DocumentsGo);
            if (store == &stopped) {
                g_DocumentsReplayed = 0;
                g_DocumentsStop = false;
                Tolvan::Testing::SetKIECrashPointHook(&StopDocumentsReplay);
                store->Commit(g_DocumentsStop);
                // The hook is global, so it is taken out before the second commit and before the
                // other store runs.
                Tolvan::Testing::SetKIECrashPointHook(nullptr);
                // A stopped commit must leave its journal, as the next Commit finishes the work
                // from it.
                EXPECT_TRUE(std::filesystem::exists(Path(".dtr")));
                store->ForceQuit();
            }
            store->Commit(g_DocumentsGo);
        }
    }
    for (const char* extension : {".dix", ".din", ".din.pty"}) {
        SCOPED_TRACE(extension);
        EXPECT_EQ(DocumentsFileBytes(Path(extension)), DocumentsFileBytes(other.File(std::string("Documents") + extension)));
    }
    for (std::uint32_t id = 0; id < 15; ++id)
        EXPECT_TRUE(SameDocumentsWeight(stopped.GetDocumentWeight(id), straight.GetDocumentWeight(id))) << id;
}

TEST_F(Documents, SaveInfoMergesThePendingCounters)
{
    // Committed {3: 1000, 0, 2, 0}.
    Vorsk::ByteStreamBuf committed;
    {
        Vorsk::BinaryStream stream(committed);
        // One collection: its id, original size, deleted size, documents and deleted documents,
        // followed by a deleted set of 0 bits.
        stream << std::uint32_t{1} << std::uint16_t{3} << std::uint64_t{1000} << std::uint64_t{0} << std::uint32_t{2}
               << std::uint32_t{0} << std::uint32_t{0};
    }
    FileIndexedDocuments& store = Store();
    store.LoadInfo(committed);
    EXPECT_EQ(store.GetNumberOfDocuments(), 2u);
    // Two committed documents of collection 3: 700 and 300 bytes.
    store.BeginTransaction();
    for (std::uint32_t id : {0u, 1u}) {
        // Document 1 gets 200 bytes, the amount its deletion takes off again below.
        const std::uint32_t size = id == 0 ? 700 : 200;
        const std::string tail = DocumentsRecordTail(size, DocumentsWeight(id), MakeDocumentsUnit(id, 3, size, 1));
        Vorsk::ByteStreamBuf buffer(tail);
        Vorsk::BinaryStream stream(buffer);
        store.AddDocument(id, 3, stream);
    }
    // Committing does not alter the loaded counters, which still read 1000 further down; they
    // change when LoadInfo brings in a new stream.
    Commit();
    // Pending {3: added 500, deleted 200, 1 added, 1 deleted}.
    store.BeginTransaction();
    {
        const std::string tail = DocumentsRecordTail(500, DocumentsWeight(2), MakeDocumentsUnit(2, 3, 500, 1));
        Vorsk::ByteStreamBuf buffer(tail);
        Vorsk::BinaryStream stream(buffer);
        store.AddDocument(2, 3, stream);
    }
    std::map<std::u16string, std::uint32_t> words;
    store.DeleteDocument(1, words);
    Vorsk::ByteStreamBuf info;
    // Writes committed and pending together: 1000 + 500 - 200 = 1300 bytes, 200 deleted, 2 + 1 - 1
    // = 2 documents and 1 deleted.
    store.SaveInfo(info);
    Vorsk::ByteStreamBuf expected;
    {
        Vorsk::BinaryStream stream(expected);
        stream << std::uint32_t{1} << std::uint16_t{3} << std::uint64_t{1300} << std::uint64_t{200}
               << std::uint32_t{2} << std::uint32_t{1} << std::uint32_t{2};
        stream << std::uint8_t{0x40};
    }
    // The deleted set has grown to its first step; its bytes follow.
    std::string bytes = info.Bytes();
    // The first 30 bytes are the collection count (4), the id (2) and the counters (8 + 8 + 4 +
    // 4). Only these are compared with `expected`; the deleted set is checked on its own.
    const std::string head = bytes.substr(0, 2 + 4 + 24);
    std::uint32_t bits = 0;
    std::memcpy(&bits, bytes.data() + 30, 4);
    EXPECT_EQ(Vorsk::Testing::Hex(head), Vorsk::Testing::Hex(expected.Bytes().substr(0, 30)));
    // 262144 bits are the 32768 bytes that make up the rest of the stream.
    EXPECT_EQ(bits, 262144u);
    EXPECT_EQ(static_cast<unsigned char>(bytes[34]), 0x40u) << "bit 1: mask 0x80 >> 1";
    EXPECT_EQ(bytes.size(), 34u + 32768);
    EXPECT_EQ(store.GetCommittedCounters().at(3).OriginalSize, 1000u) << "SaveInfo changes nothing";
    store.PreCommit(g_DocumentsGo);
    // The saved stream becomes the new committed state between PreCommit and Commit, which is how
    // 1300 gets into the statistics below.
    store.LoadInfo(info);
    store.Commit(g_DocumentsGo);
    Tolvan::KeywordIndexEngineSliceStatistics statistics;
    Tolvan::KeywordIndexEngineCollectionStatistics other;
    other.PendingDocumentsToAdd = 7;
    other.NumberOfDocuments = 99;
    // The store knows nothing of collection 8. GetStatistics must clear its document count but
    // keep the pending number, which came from elsewhere.
    statistics.SetCollectionStats(8, other);
    store.GetStatistics(statistics);
    Tolvan::KeywordIndexEngineCollectionStatistics three;
    ASSERT_TRUE(statistics.GetCollectionStats(3, three));
    EXPECT_EQ(three.OriginalSize, 1300u);
    EXPECT_EQ(three.NumberOfDocuments, 2u);
    ASSERT_TRUE(statistics.GetCollectionStats(8, other));
    EXPECT_EQ(other.NumberOfDocuments, 0u);
    EXPECT_EQ(other.PendingDocumentsToAdd, 7u);
    EXPECT_TRUE(store.GetDeletedDocuments().at(1));
}

TEST_F(Documents, ShrinkDropsRemovedRecordsAndPacksUnits)
{
    AddCommitted({0, 1, 2, 3, 4});
    FileIndexedDocuments& store = Store();
    const Vorsk::Testing::ScratchDirectory target;
    Vorsk::FastVector<std::uint32_t> removed;
    removed.push_back(1);
    removed.push_back(3);
    Vorsk::ByteStreamBuf info;
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> progress(new Vorsk::LogEntry());
    // The pairs give old and new id: 2 becomes 1 and 4 becomes 2. Document 0 keeps its id and is
    // not listed.
    store.Shrink(std::u16string(target.Path().begin(), target.Path().end()), info, removed, {{2, 1}, {4, 2}}, progress,
                 g_DocumentsGo);
    EXPECT_EQ(progress->GetProgress(), 1.0);
    FileIndexedDocuments shrunk(DocumentsConfig(target.Path()), true);
    EXPECT_EQ(std::filesystem::file_size(target.File("Documents.dix")), 81u);
    const std::uint64_t dataSize = std::filesystem::file_size(target.File("Documents.din"));
    for (std::uint32_t id = 0; id < 3; ++id) {
        const auto document = shrunk.LoadDocument(id);
        ASSERT_TRUE(document);
        // The new id is twice as large in the old store, so new document 2 still carries the URI
        // of document 4.
        EXPECT_EQ(document->GetURI(), "file:///share/doc" + std::to_string(id * 2) + ".txt");
    }
    ASSERT_EQ(shrunk.GetFreeList().Count(), 1u);
    // The only free block starts where the data file ends, so no gap is left between the units.
    EXPECT_EQ(shrunk.GetFreeList().ByOffset().begin()->first, dataSize);
    EXPECT_EQ(info.Bytes(), std::string(4, '\0') + std::string(4, '\0')) << "no counters loaded, empty deleted set";
}

TEST_F(Documents, ShrinkWithEmptyListsCopiesTheFiles)
{
    AddCommitted({0, 1});
    FileIndexedDocuments& store = Store();
    const Vorsk::Testing::ScratchDirectory target;
    Vorsk::ByteStreamBuf info;
    // With nothing removed or renamed, the files come out byte for byte the same; a null progress
    // object is accepted.
    store.Shrink(std::u16string(target.Path().begin(), target.Path().end()), info, {}, {}, nullptr, g_DocumentsGo);
    for (const char* extension : {".dix", ".din", ".din.pty"})
        EXPECT_EQ(DocumentsFileBytes(Path(extension)), DocumentsFileBytes(target.File(std::string("Documents") + extension)));
    Vorsk::ByteStreamBuf expected;
    store.SaveInfo(expected);
    EXPECT_EQ(info.Bytes(), expected.Bytes());
    EXPECT_TRUE(store.LoadDocument(1)) << "the store reopened its files";
}

TEST_F(Documents, RollbackDropsTheTransactionsWeights)
{
    AddCommitted({0, 1});
    FileIndexedDocuments& store = Store();
    store.BeginTransaction();
    Add(2);
    Add(5);
    // Document 5 extends the cache to six entries, with empty weights for 3 and 4. Rollback has to
    // cut it back to two, or the second try would start from stale entries.
    EXPECT_EQ(store.GetWeightCount(), 6u);
    store.Rollback();
    EXPECT_EQ(store.GetWeightCount(), 2u);
    // Applied again before any RecoveryDone, each weight stays at its id.
    store.BeginTransaction();
    Add(2);
    Add(5);
    Commit();
    EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(5), DocumentsWeight(5)));
    EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(2), DocumentsWeight(2)));
    EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(4), RankingEngineDocWeight{}));
    EXPECT_EQ(store.GetFreeList().Count(), 1u);
}

// ---- Kill test -----------------------------------------------------------------

constexpr std::uint32_t DOCUMENTS_PREPARED = 3;
// COUNT stands for no point at all: the rounds that kill after a delay leave it so, and the hook
// then never fires.
Tolvan::Testing::KIECrashPoint g_DocumentsKillPoint = Tolvan::Testing::KIECrashPoint::COUNT;
int g_DocumentsKillCountdown = 0;

// Counts arrivals at the chosen point alone. A countdown of 3 lets two pass and kills the process
// at the third.
void KillDocumentsAtPoint(Tolvan::Testing::KIECrashPoint point)
{
    if (point == g_DocumentsKillPoint && --g_DocumentsKillCountdown <= 0)
        Vorsk::Testing::KillSelf();
}

struct DocumentsModel {
    std::map<std::uint32_t, float> ranks; // live documents and their rank
    // One past the highest id ever added. Deletions do not lower it, so an id is not used twice.
    std::uint32_t next = 0;
};

// Transaction i: a few additions, a rank change of the first live document,
// a deletion of another.
struct DocumentsStep {
    std::vector<std::uint32_t> added;
    std::vector<std::pair<std::uint32_t, float>> ranks;
    std::vector<std::uint32_t> deleted;
};

// The seed comes from the index, so the parent can work out the child's steps without being told
// them. That holds only if `model` is the state after all earlier steps, as it decides the ids and
// even how many numbers are drawn.
DocumentsStep MakeDocumentsStep(std::uint32_t index, const DocumentsModel& model)
{
    std::mt19937 random(500 + index);
    DocumentsStep step;
    std::uint32_t id = model.next + random() % 3;
    // Adds up to five documents and sometimes skips an id, which leaves empty records to check.
    for (std::uint32_t k = random() % 6; k > 0; --k, id += 1 + random() % 2)
        step.added.push_back(id);
    if (!model.ranks.empty() && random() % 2 == 0)
        step.ranks.emplace_back(model.ranks.begin()->first, static_cast<float>(random() % 100) / 100);
    if (model.ranks.size() > 2 && random() % 2 == 0) {
        auto it = model.ranks.begin();
        // Picks any live document but the first, because the rank change of the same step may name
        // that one.
        std::advance(it, 1 + random() % (model.ranks.size() - 1));
        step.deleted.push_back(it->first);
    }
    return step;
}

// Works on a copy and in the order RunDocumentsStep uses: additions, ranks, deletions. A caller
// can therefore derive the step from the same model it passes in.
DocumentsModel ApplyDocumentsStep(DocumentsModel model, const DocumentsStep& step)
{
    for (std::uint32_t id : step.added) {
        model.ranks[id] = 0;
        model.next = id + 1;
    }
    // Every committed record not listed gets rank 0 (they are 0 already).
    for (const auto& [id, rank] : step.ranks)
        if (model.ranks.count(id) != 0 && rank > 0.0001f)
            model.ranks[id] = rank;
    for (std::uint32_t id : step.deleted)
        model.ranks.erase(id);
    return model;
}

// Leaves the transaction to the caller, who begins it before and runs PreCommit and Commit after.
void RunDocumentsStep(FileIndexedDocuments& store, const DocumentsStep& step)
{
    for (std::uint32_t id : step.added) {
        const std::string tail = DocumentsRecordTail(id, DocumentsWeight(id), MakeDocumentsUnit(id, 1, id, 2));
        Vorsk::ByteStreamBuf buffer(tail);
        Vorsk::BinaryStream stream(buffer);
        store.AddDocument(id, 1, stream);
    }
    // Also called with an empty list, which must leave existing ranks alone, as the model does.
    store.UpdateDocumentRankValue(step.ranks, g_DocumentsGo);
    std::map<std::u16string, std::uint32_t> words;
    for (std::uint32_t id : step.deleted)
        store.DeleteDocument(id, words);
}

TEST(DocumentsKill, KilledChildRecoversToTheModel)
{
    using Tolvan::Testing::KIECrashPoint;
    const KIECrashPoint points[] = {
        KIECrashPoint::DOCUMENTS_RECORDS_WRITTEN, KIECrashPoint::DOCUMENTS_LIST_WRITTEN,
        KIECrashPoint::JOURNAL_HEADER_WRITTEN,    KIECrashPoint::JOURNAL_CLOSED,
        KIECrashPoint::DOCUMENTS_FILES_CUT,       KIECrashPoint::DOCUMENTS_RECORD_REPLAYED,
        KIECrashPoint::DOCUMENTS_LIST_STORED,     KIECrashPoint::DOCUMENTS_FILES_FLUSHED,
        KIECrashPoint::DOCUMENTS_JOURNAL_DELETED};
    // A fixed default seed repeats the same kill points and countdowns; the delays are drawn from
    // it as well, though where they strike depends on timing.
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 31)));
    // Each named point gets one round, and the rounds after that kill at a random moment.
    const std::size_t rounds = std::size(points) + Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 60);
    for (std::size_t round = 0; round < rounds; ++round) {
        const bool atPoint = round < std::size(points);
        const KIECrashPoint point = atPoint ? points[round] : KIECrashPoint::COUNT;
        const int countdown = 1 + static_cast<int>(random() % 6);
        const std::uint32_t delay = atPoint ? 0 : 2000 + random() % 80000;
        SCOPED_TRACE(testing::Message() << "point " << static_cast<int>(point) << " countdown " << countdown
                                        << " delay " << delay);
        const Vorsk::Testing::ScratchDirectory folder;
        // Handed to RunChild to set the hook up for the child; the parent reopens the same files
        // below and must not be killed by it.
        const auto arm = [point, countdown] {
            g_DocumentsKillPoint = point;
            g_DocumentsKillCountdown = countdown;
            Tolvan::Testing::SetKIECrashPointHook(&KillDocumentsAtPoint);
        };
        const auto child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            FileIndexedDocuments store(DocumentsConfig(folder.Path()), false);
            DocumentsModel model;
            for (std::uint32_t i = 0; i < 30; ++i) {
                const DocumentsStep step = MakeDocumentsStep(i, model);
                // The three messages mark how far step i got: begun, journal complete, files
                // complete. Each is sent after the work it reports, so a kill in between leaves
                // the more cautious answer.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, i);
                store.BeginTransaction();
                RunDocumentsStep(store, step);
                store.PreCommit(g_DocumentsGo);
                Vorsk::Testing::Tell(descriptor, DOCUMENTS_PREPARED, i);
                store.Commit(g_DocumentsGo);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, i);
                model = ApplyDocumentsStep(model, step);
            }
        });
        ASSERT_FALSE(child.failed);
        if (atPoint) {
            // A point that is never reached often enough would let the child run to its end, and
            // the round would test nothing.
            EXPECT_TRUE(child.killed);
        }
        std::uint32_t finished = 0;
        bool prepared = false;
        for (const auto& message : child.messages) {
            if (message.kind == Vorsk::Testing::CHILD_END)
                finished = message.index + 1;
            // Only the last message counts. END 4, BEGIN 5, PREPARED 5 gives finished 5 and
            // prepared true; if BEGIN 5 is last, step 5 has to vanish.
            prepared = message.kind == DOCUMENTS_PREPARED;
        }
        DocumentsModel model;
        for (std::uint32_t i = 0; i < finished; ++i)
            model = ApplyDocumentsStep(model, MakeDocumentsStep(i, model));
        FileIndexedDocuments store(DocumentsConfig(folder.Path()), false);
        if (prepared) {
            // The child may have died after finishing the commit but before reporting it, so this
            // must also work when the journal is already deleted.
            store.Commit(g_DocumentsGo);
            model = ApplyDocumentsStep(model, MakeDocumentsStep(finished, model));
        } else {
            store.Rollback();
        }
        store.RecoveryDone();
        // Goes a little past the last id, so that skipped, deleted and never-added ids are checked
        // to be absent as well.
        for (std::uint32_t id = 0; id < model.next + 3; ++id) {
            const auto found = model.ranks.find(id);
            const auto document = store.LoadDocument(id);
            ASSERT_EQ(static_cast<bool>(document), found != model.ranks.end()) << id;
            if (!document)
                continue;
            EXPECT_EQ(document->GetURI(), "file:///share/doc" + std::to_string(id) + ".txt");
            RankingEngineDocWeight expected = DocumentsWeight(id);
            expected.SetLinkRank(found->second);
            EXPECT_TRUE(SameDocumentsWeight(store.GetDocumentWeight(id), expected)) << id;
        }
        // Every free block lies outside the live units: adding more works.
        store.BeginTransaction();
        RunDocumentsStep(store, DocumentsStep{{model.next + 5}, {}, {}});
        store.PreCommit(g_DocumentsGo);
        store.Commit(g_DocumentsGo);
        ASSERT_TRUE(store.LoadDocument(model.next + 5));
        // The new unit took its place from the recovered free list; a wrong list could have put it
        // over a live one.
        for (const auto& [id, rank] : model.ranks)
            ASSERT_TRUE(store.LoadDocument(id)) << id;
    }
}

TEST_F(Documents, DeletionAndFreeListRecordsByteForByte)
{
    AddCommitted({0, 1});
    FileIndexedDocuments& store = Store();
    const std::uint64_t dataSize = std::filesystem::file_size(Path(".din"));
    std::map<std::u16string, std::uint32_t> words;
    store.BeginTransaction();
    ASSERT_TRUE(store.DeleteDocument(1, words));
    store.PreCommit(g_DocumentsGo);
    const std::string journal = DocumentsFileBytes(Path(".dtr"));
    // Both helpers copy the number as it lies in memory, which is how the store writes its own
    // fields.
    const auto u32 = [](std::uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const auto u64 = [](std::uint64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
    const DocumentsUnit unit = MakeDocumentsUnit(0, 1, 100, 3);
    const std::uint64_t unitSize = unit.stored.size() + 4 + unit.words.size();
    // The size is taken from document 0 but used for document 1, so the two units must be equally
    // long.
    ASSERT_EQ(dataSize, 2 * unitSize);
    // The header (version, body length 0 for a plain journal, no resume
    // point), the sizes, operation 1 (id, collection, index offset), then
    // operation 3: unit 1's space joined with the free end of the file.
    const std::string expected = u32(200403111) + u32(0) + u32(0) + u32(54) + u64(dataSize) + u32(1) + u32(1) +
                                 std::string("\x01\x00", 2) + u32(27) + u32(3) + u32(1) +
                                 u64(~std::uint64_t{0} - unitSize) + u64(unitSize);
    EXPECT_EQ(Vorsk::Testing::Hex(journal), Vorsk::Testing::Hex(expected));
    store.Commit(g_DocumentsGo);
    // The list file has the same form as the body of operation 3: block count, then size and
    // offset.
    EXPECT_EQ(DocumentsFileBytes(Path(".din.pty")), u32(1) + u64(~std::uint64_t{0} - unitSize) + u64(unitSize));
    const std::string index = DocumentsFileBytes(Path(".dix"));
    // An emptied record has all offset bits set, and zeros for the 4-byte length and the 15-byte
    // weight.
    EXPECT_EQ(index.substr(27), u64(~std::uint64_t{0}) + std::string(19, '\0')) << "the empty record";
}

TEST_F(Documents, RecordsPointingPastTheDataFileAreRefused)
{
    AddCommitted({0, 1});
    // Closes the store so that the index can be rewritten underneath it.
    m_Store.reset();
    std::string index = DocumentsFileBytes(Path(".dix"));
    const std::uint64_t far = 1ull << 40;
    // Overwrites just the 8-byte offset of record 1, leaving its length and weight valid.
    std::memcpy(index.data() + 27, &far, 8);
    // The temporary stream is closed at the end of the statement, so the bytes are written out
    // before the store opens again.
    std::ofstream(Path(".dix"), std::ios::binary | std::ios::trunc) << index;
    const auto dataSize = std::filesystem::file_size(Path(".din"));
    FileIndexedDocuments& store = Store();
    EXPECT_THROW(store.LoadDocument(1), VorskFile::SeekOutOfRangeException);
    Vorsk::ByteStreamBuf words;
    EXPECT_THROW(store.LoadWCLBuffer(1, words), VorskFile::SeekOutOfRangeException);
    EXPECT_THROW(store.LoadWCLBuffer(5, words), VorskFile::SeekOutOfRangeException) << "no such document";
    EXPECT_TRUE(store.LoadDocument(0));
    m_Store.reset();
    // Failed reads far behind the end must not have stretched the data file. The store is closed
    // first, so that any late write would show.
    EXPECT_EQ(std::filesystem::file_size(Path(".din")), dataSize);
}

} // namespace
