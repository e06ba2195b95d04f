// Collections and small terms over the document-id list store: pending
// changes become one sorted change per collection, queries OR lists into
// what they are given, small terms live at their id less 3000000000, and
// compaction keeps collection ids but renumbers small terms.

#include "DocumentListsTestSupport.h"

#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KIETransaction.h>

#include "../../src/files/DocumentSetBlocks.h"

#include "VorskTestSupport.h"

#include <VorskBase/VorskBinaryStream.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using namespace DocumentListsTest;
using Tolvan::FileCollections;
using Tolvan::FileDocIDList;
using Tolvan::FileSmallTerms;

// Base of the collection tests: a writable store over a scratch folder. The members are built in
// the order they are declared, so the folder exists before the configuration that names it and the
// configuration before the store that uses it; destruction runs the other way round.
class CollectionsFixture : public testing::Test {
protected:
    CollectionsFixture() : m_Config(MakeConfig(m_Folder.Path())), m_Store(new FileCollections(*m_Config, false))
    {
        m_Store->RecoveryDone();
    }

    // Expects an open transaction. PreCommit writes the journal and Commit carries it over into
    // the store's files, so the two cannot be swapped.
    void CommitPending()
    {
        m_Store->PreCommit(NO_STOP);
        m_Store->Commit(NO_STOP);
    }

    // Starts from an empty bit vector, so the result holds what the named collections contribute
    // and nothing else.
    std::vector<std::uint32_t> Valid(std::initializer_list<std::uint16_t> collections) const
    {
        FileCollections::CollectionIDs ids;
        for (std::uint16_t id : collections)
            ids.push_back(id);
        Vorsk::BitVector valid;
        m_Store->GetValidDocuments(ids, valid);
        return SetBits(valid);
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineInternalConfig> m_Config;
    std::unique_ptr<FileCollections> m_Store;
};

// The info records of the journal after PreCommit: (write position,
// bytes) per record, and the list ids of the index records.
struct JournalContent {
    // The bytes of the info records in journal order. ReadJournal has to read the offset, position
    // and block size in front of them to reach the bytes, but drops them.
    std::vector<std::string> infos;
    std::vector<std::uint32_t> indexes;
};

// Walks the journal the way it is laid out: two sizes, then records that each start with a code.
// Code 0 is followed by four numbers and as many bytes as the last of them says; code 1 by a list
// id and the four fields of its index record. The fields carry no separators, so every one has to
// be read, wanted or not, to stay in step.
JournalContent ReadJournal(const std::string& path)
{
    JournalContent content;
    Tolvan::KIETransaction journal(path, true);
    journal.Open(true);
    Vorsk::BinaryStream& stream = journal.GetStream();
    std::uint32_t indexSize, dataSize;
    stream >> indexSize >> dataSize;
    for (;;) {
        std::uint32_t code;
        stream >> code;
        if (code == 0) {
            std::uint32_t offset, position, size, count;
            stream >> offset >> position >> size >> count;
            std::string bytes(count, '\0');
            stream.Read(bytes.data(), count);
            content.infos.push_back(bytes);
        } else if (code == 1) {
            std::uint32_t id, record[4];
            stream >> id >> record[0] >> record[1] >> record[2] >> record[3];
            content.indexes.push_back(id);
        } else {
            // Any other code ends the walk; a finished journal closes with code 2.
            break;
        }
    }
    // The journal is closed again before the test lets the store commit from the same file.
    journal.Close();
    return content;
}

// Builds the expected bytes of a delta: one flag byte, the added list, the removed list. An empty
// list is left out altogether, so the flags passed in have to match: 3 goes with both lists, 2
// with removals alone.
std::string Delta(std::uint8_t flags, std::initializer_list<std::uint32_t> added,
                  std::initializer_list<std::uint32_t> removed)
{
    std::string bytes(1, static_cast<char>(flags));
    if (added.size() != 0)
        Tolvan::DocumentSets::AppendIDList(bytes, List(added));
    if (removed.size() != 0)
        Tolvan::DocumentSets::AppendIDList(bytes, List(removed));
    return bytes;
}

TEST_F(CollectionsFixture, ChangesOfACollectionBecomeOneSortedChangeOfItsList)
{
    // This first commit creates list 3. The next transaction then needs no empty records for lists
    // 0 to 2 and has a block with spare room, so its journal is down to one delta and one index
    // record.
    m_Store->BeginTransaction();
    m_Store->AddDocument(2, 3);
    CommitPending();

    m_Store->BeginTransaction();
    // The calls come as add 9, delete 2, add 4; the journal must hold added {4, 9} and removed
    // {2}, each in ascending order.
    m_Store->AddDocument(9, 3);
    m_Store->DeleteDocument(2, 3);
    m_Store->AddDocument(4, 3);
    m_Store->PreCommit(NO_STOP);
    JournalContent journal = ReadJournal(m_Folder.File("Collections.ctr"));
    EXPECT_EQ(journal.infos, (std::vector<std::string>{Delta(3, {4, 9}, {2})}));
    EXPECT_EQ(journal.indexes, (std::vector<std::uint32_t>{3}));
    m_Store->Commit(NO_STOP);
    EXPECT_EQ(Valid({3}), (std::vector<std::uint32_t>{4, 9}));

    m_Store->BeginTransaction();
    // None of these documents is in the list, which is {4, 9} by now. The deletions are still
    // written, sorted, as a delta with flags 2.
    m_Store->DeleteDocument(12, 3);
    m_Store->DeleteDocument(11, 3);
    m_Store->DeleteDocument(30, 3);
    m_Store->PreCommit(NO_STOP);
    journal = ReadJournal(m_Folder.File("Collections.ctr"));
    EXPECT_EQ(journal.infos, (std::vector<std::string>{Delta(2, {}, {11, 12, 30})}));
    m_Store->Commit(NO_STOP);
}

TEST_F(CollectionsFixture, ValidDocumentsOrListsIntoWhatTheyAreGiven)
{
    m_Store->BeginTransaction();
    m_Store->AddDocument(1, 0);
    m_Store->AddDocument(5, 2);
    CommitPending();
    // Document 10 is set beforehand and in no collection. It has to survive, since the lists are
    // ORed into the vector.
    Vorsk::BitVector valid(12, false);
    valid.set(10, true);
    // An empty id list asks for all collections, here 0 and 2, which contribute 1 and 5.
    m_Store->GetValidDocuments({}, valid);
    EXPECT_EQ(SetBits(valid), (std::vector<std::uint32_t>{1, 5, 10}));
    EXPECT_EQ(Valid({2}), (std::vector<std::uint32_t>{5}));
    EXPECT_EQ(Valid({2, 0}), (std::vector<std::uint32_t>{1, 5}));
    // Collection 1 has the empty record, 9 no record at all.
    Vorsk::BitVector untouched(4, false);
    // A vector of four bits with one set shows two things at once: lists without data neither
    // clear bits nor change the size.
    untouched.set(3, true);
    FileCollections::CollectionIDs unknown;
    unknown.push_back(1);
    unknown.push_back(9);
    m_Store->GetValidDocuments(unknown, untouched);
    EXPECT_EQ(untouched.size(), 4u);
    EXPECT_EQ(SetBits(untouched), (std::vector<std::uint32_t>{3}));
}

TEST_F(CollectionsFixture, AStoppedPreCommitWritesNoEndRecordAndForgetsThePending)
{
    m_Store->BeginTransaction();
    m_Store->AddDocument(1, 0);
    // The flag is already set when PreCommit starts, so the stop takes effect during the writing
    // of the journal.
    const std::atomic<bool> stop{true};
    m_Store->PreCommit(stop);
    // The journal has no end record: its commit cannot finish.
    EXPECT_ANY_THROW(m_Store->Commit(NO_STOP));
    // Without this rollback the failed transaction would still be open when the next one begins.
    m_Store->Rollback();
    m_Store->BeginTransaction();
    // An empty transaction is committed on purpose: had document 1 stayed among the pending
    // changes, it would be written now and show up in collection 0.
    CommitPending();
    EXPECT_TRUE(Valid({0}).empty());
}

TEST_F(CollectionsFixture, CompactionKeepsCollectionIds)
{
    m_Store->BeginTransaction();
    m_Store->AddDocument(3, 0);
    m_Store->AddDocument(1, 1);
    m_Store->AddDocument(5, 1);
    m_Store->AddDocument(7, 2);
    CommitPending();
    const Vorsk::Testing::ScratchDirectory target;
    // Removing document 3 empties collection 0 and moves every higher document down by one: 5
    // becomes 4 and 7 becomes 6, while 1 stays.
    FileDocIDList::IDList removed = List({3});
    m_Store->Shrink(Platform::WidenUtf8(target.Path()), removed, {}, nullptr, NO_STOP);
    const auto config = MakeConfig(target.Path());
    FileCollections copy(*config, true);
    copy.RecoveryDone();
    // The maximum is one past the highest list id. It stays at 3 because the emptied collection 0
    // keeps its place, so callers can go on using ids 1 and 2.
    EXPECT_EQ(copy.GetMaxListID(), 3u);
    Vorsk::BitVector valid;
    FileCollections::CollectionIDs zero;
    zero.push_back(0);
    copy.GetValidDocuments(zero, valid);
    EXPECT_TRUE(SetBits(valid).empty());
    FileCollections::CollectionIDs others;
    others.push_back(1);
    others.push_back(2);
    copy.GetValidDocuments(others, valid);
    EXPECT_EQ(SetBits(valid), (std::vector<std::uint32_t>{1, 4, 6}));
}

// The same set-up as for collections, over the small-term store. The declaration order of folder,
// configuration and store matters here too.
class SmallTermsFixture : public testing::Test {
protected:
    SmallTermsFixture() : m_Config(MakeConfig(m_Folder.Path())), m_Store(new FileSmallTerms(*m_Config, false))
    {
        m_Store->RecoveryDone();
    }

    std::vector<std::uint32_t> Valid(std::uint32_t term) const
    {
        Vorsk::BitVector valid;
        m_Store->GetValidDocuments(term, valid);
        return SetBits(valid);
    }

    static constexpr std::uint32_t FIRST = FileSmallTerms::FIRST_TERM_ID;
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineInternalConfig> m_Config;
    std::unique_ptr<FileSmallTerms> m_Store;
};

TEST_F(SmallTermsFixture, TermsLiveAtTheirIdLessTheFirstSmallTermId)
{
    m_Store->BeginTransaction();
    m_Store->AddDocuments(FIRST, List({2, 4}));
    // FIRST + 5 goes to list 5, which makes the maximum 6 and leaves lists 1 to 4 as empty
    // records.
    m_Store->AddDocuments(FIRST + 5, List({3}));
    m_Store->PreCommit(NO_STOP);
    m_Store->Commit(NO_STOP);
    EXPECT_EQ(m_Store->GetMaxListID(), 6u);
    EXPECT_EQ(m_Store->GetIndexRecord(3), FileDocIDList::IndexFileStruct{});
    EXPECT_EQ(Valid(FIRST), (std::vector<std::uint32_t>{2, 4}));
    EXPECT_EQ(Valid(FIRST + 5), (std::vector<std::uint32_t>{3}));
    EXPECT_TRUE(Valid(FIRST + 2).empty());
    // Term 17 lies below the range. Subtracting the first id without a check would wrap round to
    // list 1294967313; a query answers with no documents instead, while AddDocuments throws.
    EXPECT_TRUE(Valid(17).empty());
    m_Store->BeginTransaction();
    EXPECT_THROW(m_Store->AddDocuments(17, List({1})), std::out_of_range);
    // The refused call leaves the transaction open, so it is rolled back here.
    m_Store->Rollback();
}

TEST_F(SmallTermsFixture, CompactionReportsTheEmptiedTermAndTheRenumberedOne)
{
    m_Store->BeginTransaction();
    m_Store->AddDocuments(FIRST, List({1}));
    m_Store->AddDocuments(FIRST + 1, List({4}));
    m_Store->AddDocuments(FIRST + 2, List({6}));
    m_Store->PreCommit(NO_STOP);
    m_Store->Commit(NO_STOP);

    // Both lists start with an unrelated entry, to show that Shrink appends its results and does
    // not replace what the caller has gathered so far.
    FileDocIDList::IDList removedTerms = List({7});
    FileDocIDList::IDPairs changedTerms{{8, 9}};
    const Vorsk::Testing::ScratchDirectory stopped;
    const std::atomic<bool> stop{true};
    // A stopped compaction must report nothing, since the caller would otherwise rename terms for
    // a copy that was not finished.
    m_Store->Shrink(Platform::WidenUtf8(stopped.Path()), List({4}), {}, removedTerms, changedTerms, nullptr, stop);
    EXPECT_EQ(removedTerms.size(), 1u);
    EXPECT_EQ(changedTerms.size(), 1u);

    const Vorsk::Testing::ScratchDirectory target;
    // Removing document 4 empties term FIRST + 1, so FIRST + 2 moves down into its place, and its
    // document 6 becomes 5. The report names full term ids, not the list numbers below them.
    m_Store->Shrink(Platform::WidenUtf8(target.Path()), List({4}), {}, removedTerms, changedTerms, nullptr,
                    NO_STOP);
    EXPECT_EQ(std::vector<std::uint32_t>(removedTerms.begin(), removedTerms.end()),
              (std::vector<std::uint32_t>{7, FIRST + 1}));
    EXPECT_EQ(changedTerms, (FileDocIDList::IDPairs{{8, 9}, {FIRST + 2, FIRST + 1}}));
    const auto config = MakeConfig(target.Path());
    FileSmallTerms copy(*config, true);
    copy.RecoveryDone();
    Vorsk::BitVector valid;
    copy.GetValidDocuments(FIRST + 1, valid);
    EXPECT_EQ(SetBits(valid), (std::vector<std::uint32_t>{5}));
}

} // namespace

namespace {

TEST(CollectionsReadOnly, AReadOnlyStoreOverAnEmptyFolderSeesNothing)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = DocumentListsTest::MakeConfig(folder.Path());
    Tolvan::FileCollections store(*config, true);
    // The folder holds none of the store's files, and a read-only store has to cope with that: no
    // lists, and a result vector that keeps its size of zero.
    store.RecoveryDone();
    Vorsk::BitVector valid;
    store.GetValidDocuments({}, valid);
    EXPECT_TRUE(valid.empty());
    EXPECT_EQ(store.GetMaxListID(), 0u);
}

} // namespace
