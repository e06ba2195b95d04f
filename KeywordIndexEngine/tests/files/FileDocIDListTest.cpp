// The document-id list store: the index without holes, deltas appended in
// spare room and lists rewritten when it runs out, block reservations,
// replayable commits, the bit-set cache (never stale after a commit), the
// bounded reading of damaged records, compaction, and the stored bytes.

#include "DocumentListsTestSupport.h"

#include "../../src/files/DocumentSetBlocks.h"
#include "../../src/files/KIECrashPoints.h"

#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIEIndexFileDamaged.h>
#include <KeywordIndexEngine/KIETransaction.h>

#include "VorskTestSupport.h"

#include <VorskBase/VorskBinaryStream.h>

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <random>
#include <thread>

namespace {

using namespace DocumentListsTest;
using Tolvan::FileDocIDList;

// Base of the list store tests. The store can be closed and opened again over the same folder,
// which is how the tests check what is really in the files, replay journals and try other cache
// budgets.
class DocIDListFixture : public testing::Test {
protected:
    DocIDListFixture() : m_Config(MakeConfig(m_Folder.Path())) { Reopen(); }

    void Reopen(std::uint32_t cacheBudget = 1048576)
    {
        // The old store goes first. Assigning over it would build the new one while the old one
        // still had the same files in use.
        m_Store.reset();
        // The cache budget is in bytes of bit sets. The last argument is false for a store that
        // writes and true for one that just reads.
        m_Store = std::make_unique<OpenDocIDList>(*m_Config, "Collections", 262144, cacheBudget, true, false);
        m_Store->RecoveryDone();
    }

    // One transaction of one change per list.
    void Change(std::uint32_t list, std::initializer_list<std::uint32_t> added,
                std::initializer_list<std::uint32_t> removed = {})
    {
        // The order is fixed: AddInfo needs an open transaction, PreCommit writes the journal, and
        // Commit applies and deletes it.
        m_Store->BeginTransaction();
        m_Store->AddInfo(list, List(added), List(removed));
        m_Store->PreCommit(NO_STOP);
        m_Store->Commit(NO_STOP);
    }

    // The extension comes with its dot: ".cix" holds the index records, ".cin" the blocks, ".pty"
    // the free ranges and ".ctr" the journal.
    std::string Path(const std::string& extension) const { return m_Folder.File("Collections" + extension); }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineInternalConfig> m_Config;
    std::unique_ptr<OpenDocIDList> m_Store;
};

TEST_F(DocIDListFixture, AddInfoBeyondTheListsWritesEmptyRecordsBelowIt)
{
    Change(0, {1});
    Change(1, {2});
    ASSERT_EQ(m_Store->GetMaxListID(), 2u);
    m_Store->BeginTransaction();
    m_Store->AddInfo(5, List({4, 7}), List({}));
    m_Store->PreCommit(NO_STOP);

    // The journal: begin record, empty index records 2 to 4, the info and
    // index records of list 5, the end record.
    Tolvan::KIETransaction journal(Path(".ctr"), true);
    journal.Open(true);
    Vorsk::BinaryStream& stream = journal.GetStream();
    std::uint32_t indexSize, dataSize, code, id;
    stream >> indexSize >> dataSize;
    // The size of the index before the commit: two records of 16 bytes for lists 0 and 1.
    EXPECT_EQ(indexSize, 32u);
    for (std::uint32_t hole = 2; hole <= 4; ++hole) {
        FileDocIDList::IndexFileStruct record;
        stream >> code >> id >> record.MaxDocID >> record.Offset >> record.DataEnd >> record.BlockSize;
        EXPECT_EQ(code, 1u);
        EXPECT_EQ(id, hole);
        EXPECT_EQ(record, FileDocIDList::IndexFileStruct{});
    }
    std::uint32_t offset, writePosition, blockSize, count;
    stream >> code >> offset >> writePosition >> blockSize >> count;
    EXPECT_EQ(code, 0u);
    // A new list has nothing to append to, so writing starts at the beginning of its block. For a
    // delta the write position would lie further in.
    EXPECT_EQ(offset, writePosition);
    std::string bytes(count, '\0');
    stream.Read(bytes.data(), count);
    FileDocIDList::IndexFileStruct record;
    stream >> code >> id >> record.MaxDocID >> record.Offset >> record.DataEnd >> record.BlockSize;
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(id, 5u);
    EXPECT_EQ(record.MaxDocID, 7u);
    // DataEnd is one past the last used byte, so it equals the offset plus the bytes written.
    EXPECT_EQ(record.DataEnd, offset + count);
    EXPECT_EQ(record.BlockSize, blockSize);
    stream >> code;
    EXPECT_EQ(code, 2u);
    // The test's own handle is closed before Commit, which reads this file and then deletes it.
    journal.Close();

    m_Store->Commit(NO_STOP);
    EXPECT_EQ(m_Store->GetMaxListID(), 6u);
    // Six records of 16 bytes: the two old lists, three holes and list 5.
    EXPECT_EQ(FileBytes(Path(".cix")).size(), 96u);
    for (std::uint32_t hole = 2; hole <= 4; ++hole)
        EXPECT_EQ(m_Store->GetIndexRecord(hole), FileDocIDList::IndexFileStruct{});
    EXPECT_EQ(m_Store->Ids(5), (std::vector<std::uint32_t>{4, 7}));
    EXPECT_FALSE(std::filesystem::exists(Path(".ctr")));
}

TEST_F(DocIDListFixture, AListClearedByRemovalsBecomesTheEmptyRecordAndFreesItsBlock)
{
    Change(0, {3, 9});
    // The old record is kept because its offset is needed at the end, to look for the block in the
    // free list.
    const FileDocIDList::IndexFileStruct before = m_Store->GetIndexRecord(0);
    ASSERT_TRUE(before.HasData());
    Change(0, {}, {3, 9});
    // The removal fits as a delta: the list still has data, and no bit.
    EXPECT_TRUE(m_Store->Ids(0).empty());
    // Rewritten by the next change that does not fit: a large removal.
    FileDocIDList::IDList many;
    // The multiples of 7 up to 20993. Their delta is far larger than the spare room of the block,
    // which forces a rewrite; since no document is left, the rewrite produces the empty record and
    // no new block.
    for (std::uint32_t id = 0; id < 3000; ++id)
        many.push_back(id * 7);
    m_Store->BeginTransaction();
    m_Store->AddInfo(0, FileDocIDList::IDList(), many);
    m_Store->PreCommit(NO_STOP);
    m_Store->Commit(NO_STOP);
    EXPECT_EQ(m_Store->GetIndexRecord(0), FileDocIDList::IndexFileStruct{});
    {
        // A list with the empty record loads as null, unlike the earlier state, which had data but
        // no bit set.
        FileDocIDList::SharedBits bits;
        m_Store->LoadBitVector(0, bits);
        EXPECT_TRUE(bits.IsNull());
    }
    // The block is free again: the ".pty" list holds it.
    const std::string pty = FileBytes(Path(".pty"));
    bool found = false;
    // The free list starts with its count, followed by pairs of size and offset. Pair i begins at
    // byte 4 + 8 * i, so its offset sits at 8 + 8 * i.
    for (std::uint32_t i = 0; i < U32At(pty, 0); ++i)
        found = found || U32At(pty, 8 + 8 * i) == before.Offset;
    EXPECT_TRUE(found);
}

// The delta of `ids` as AddInfo writes it: the flag byte and the list.
std::size_t DeltaSize(const FileDocIDList::IDList& ids)
{
    std::string bytes;
    Tolvan::DocumentSets::AppendIDList(bytes, ids);
    // The 1 is the flag byte. It holds for a change with additions alone or removals alone; a
    // second list would add its own bytes.
    return 1 + bytes.size();
}

// Ids whose delta takes exactly `size` bytes: consecutive ids add four
// bits each, so every size is reached.
FileDocIDList::IDList DeltaOfSize(std::size_t size)
{
    FileDocIDList::IDList ids;
    // One id is added at a time and the whole list is encoded again, until the size matches. The
    // upper bound merely keeps the search finite.
    for (std::uint32_t id = 0; id < 40000; ++id) {
        ids.push_back(id);
        const std::size_t now = DeltaSize(ids);
        if (now == size)
            return ids;
        // The size grows with the list, so once it has been passed it will not come back. The
        // caller gets an empty list and must check for it.
        if (now > size)
            break;
    }
    return {};
}

TEST_F(DocIDListFixture, ADeltaThatExactlyFillsTheSpareRoomIsAppendedOneByteMoreRewrites)
{
    for (bool oneMore : {false, true}) {
        SCOPED_TRACE(oneMore);
        // The second round uses a list of its own, so it too starts from a fresh block with
        // nothing but {1, 2} in it.
        const std::uint32_t list = oneMore ? 1 : 0;
        Change(list, {1, 2});
        const FileDocIDList::IndexFileStruct first = m_Store->GetIndexRecord(list);
        // The free bytes behind the data. With a block of 1024 bytes at offset 0 and data up to
        // 30, that would be 994.
        const std::uint32_t spare = first.Offset + first.BlockSize - first.DataEnd;
        const FileDocIDList::IDList ids = DeltaOfSize(spare + (oneMore ? 1 : 0));
        ASSERT_FALSE(ids.empty());
        m_Store->BeginTransaction();
        m_Store->AddInfo(list, ids, FileDocIDList::IDList());
        m_Store->PreCommit(NO_STOP);
        m_Store->Commit(NO_STOP);
        const FileDocIDList::IndexFileStruct second = m_Store->GetIndexRecord(list);
        if (oneMore) {
            // A delta one byte too long must not spill into the next block, so the list is written
            // anew into another one.
            EXPECT_NE(second.Offset, first.Offset);
        } else {
            EXPECT_EQ(second.Offset, first.Offset);
            // The exact fit uses the block to its last byte; the comparison with the spare room
            // has to include equality.
            EXPECT_EQ(second.DataEnd, first.Offset + first.BlockSize);
        }
        // The generated ids count up from 0 and so name 1 and 2 again. The set drops the repeats,
        // as the store must when it adds documents it already has.
        std::set<std::uint32_t> expected{1, 2};
        expected.insert(ids.begin(), ids.end());
        EXPECT_EQ(m_Store->Ids(list), std::vector<std::uint32_t>(expected.begin(), expected.end()));
    }
}

TEST(DocIDListBlocks, ReservationsAreTwiceTheContentAtLeast1024AndAQuarterMoreAbove1MiB)
{
    // Doubling gives 1200 here. For 100 bytes it gives 200, which the minimum lifts to 1024.
    EXPECT_EQ(Tolvan::DocumentSets::BlockReservation(600), 1200u);
    EXPECT_EQ(Tolvan::DocumentSets::BlockReservation(100), 1024u);
    EXPECT_EQ(Tolvan::DocumentSets::BlockReservation(2097152), 2621440u);
    // Exactly 1 MiB is still doubled; the smaller reserve starts with the next byte. Content just
    // above the limit therefore gets a smaller block than content at the limit, about 1.3 million
    // bytes against 2097152.
    EXPECT_EQ(Tolvan::DocumentSets::BlockReservation(1048576), 2097152u);
    EXPECT_EQ(Tolvan::DocumentSets::BlockReservation(2000000), 2500000u);
}

TEST_F(DocIDListFixture, ARewrittenListReservesItsBlockFromTheContentSize)
{
    // Random ids compress badly: the content is large.
    std::mt19937 random(3);
    // A set gives distinct ids in ascending order, which can be passed to AddInfo as they are.
    std::set<std::uint32_t> ids;
    while (ids.size() < 2000)
        ids.insert(random() % 200000);
    FileDocIDList::IDList list;
    for (std::uint32_t id : ids)
        list.push_back(id);
    m_Store->BeginTransaction();
    m_Store->AddInfo(0, list, FileDocIDList::IDList());
    m_Store->PreCommit(NO_STOP);
    m_Store->Commit(NO_STOP);
    const FileDocIDList::IndexFileStruct record = m_Store->GetIndexRecord(0);
    // The block is derived from the encoded bytes, not from the number of documents.
    EXPECT_EQ(record.BlockSize, Tolvan::DocumentSets::BlockReservation(record.DataEnd - record.Offset));
    // Shows that the content was large enough for doubling to decide the size. At the minimum of
    // 1024 the comparison above would say little.
    EXPECT_GT(record.BlockSize, 1024u);
}

TEST_F(DocIDListFixture, CommitWithoutJournalDoesNothingAndTwiceGivesTheSameFiles)
{
    // No transaction and no journal: Commit has to return without creating any list. Opening a
    // store can thus end in a commit whether or not one is pending.
    m_Store->Commit(NO_STOP);
    EXPECT_EQ(m_Store->GetMaxListID(), 0u);
    Change(0, {1, 5});
    Change(2, {40});
    m_Store->BeginTransaction();
    // The transaction mixes the cases a replay has to handle: a delta on list 0, a first block for
    // the hole at list 1 and a new list 3 at the end.
    m_Store->AddInfo(0, List({6}), List({1}));
    m_Store->AddInfo(1, List({2, 3}), List({}));
    m_Store->AddInfo(3, List({9}), List({}));
    m_Store->PreCommit(NO_STOP);
    // The bytes are saved between PreCommit and Commit, the one moment when the finished journal
    // lies on disk.
    const std::string journal = FileBytes(Path(".ctr"));
    m_Store->Commit(NO_STOP);
    const std::string cix = FileBytes(Path(".cix")), cin = FileBytes(Path(".cin")), pty = FileBytes(Path(".pty"));
    // A crash before the journal was deleted: the commit runs again.
    std::ofstream(Path(".ctr"), std::ios::binary) << journal;
    // The reopened store finds the files already changed and the journal back in place. Its
    // records give absolute positions and complete index records, so applying them again writes
    // the same bytes to the same places and does not append the delta twice.
    Reopen();
    m_Store->Commit(NO_STOP);
    EXPECT_EQ(FileBytes(Path(".cix")), cix);
    EXPECT_EQ(FileBytes(Path(".cin")), cin);
    EXPECT_EQ(FileBytes(Path(".pty")), pty);
    // List 0 was {1, 5}, gained 6 and lost 1. A delta applied to the wrong state would show here.
    EXPECT_EQ(m_Store->Ids(0), (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(m_Store->Ids(1), (std::vector<std::uint32_t>{2, 3}));
    EXPECT_EQ(m_Store->Ids(3), (std::vector<std::uint32_t>{9}));
}

TEST_F(DocIDListFixture, AStoppedCommitKeepsItsJournalForTheNextOne)
{
    m_Store->BeginTransaction();
    m_Store->AddInfo(0, List({3}), List({}));
    m_Store->PreCommit(NO_STOP);
    const std::atomic<bool> stop{true};
    m_Store->Commit(stop);
    // Deleting the journal is the last step of a commit. As long as the file is there, the
    // transaction can still be completed.
    EXPECT_TRUE(std::filesystem::exists(Path(".ctr")));
    // The second call needs no new PreCommit; the journal holds all it needs.
    m_Store->Commit(NO_STOP);
    EXPECT_FALSE(std::filesystem::exists(Path(".ctr")));
    EXPECT_EQ(m_Store->Ids(0), (std::vector<std::uint32_t>{3}));
}

TEST_F(DocIDListFixture, RollbackDropsTheTransactionAndItsBlocks)
{
    Change(0, {1});
    const std::string pty = FileBytes(Path(".pty"));
    m_Store->BeginTransaction();
    m_Store->AddInfo(1, List({4}), List({}));
    m_Store->Rollback();
    EXPECT_FALSE(std::filesystem::exists(Path(".ctr")));
    // List 1 was created just within the transaction, so the maximum falls back to 1 and the next
    // change can create the list afresh.
    EXPECT_EQ(m_Store->GetMaxListID(), 1u);
    Change(1, {4});
    EXPECT_EQ(m_Store->Ids(1), (std::vector<std::uint32_t>{4}));
    EXPECT_NE(FileBytes(Path(".pty")), pty);
}

TEST_F(DocIDListFixture, LoadingNothingLeavesTheCacheAloneAndAHugeListIsNotKept)
{
    Change(0, {1});
    // Besides its own change, creating list 2 turns list 1 into a hole, which is loaded below.
    Change(2, {1}, {1});
    FileDocIDList::SharedBits bits;
    // List 7 lies beyond the last list and list 1 has the empty record. Both load as null, and
    // neither may take up an entry in the cache.
    m_Store->LoadBitVector(7, bits);
    EXPECT_TRUE(bits.IsNull());
    m_Store->LoadBitVector(1, bits);
    EXPECT_TRUE(bits.IsNull());
    EXPECT_EQ(m_Store->GetCachedListCount(), 0u);
    m_Store->LoadBitVector(0, bits);
    EXPECT_EQ(m_Store->GetCachedListCount(), 1u);

    // Document 5000 needs 5001 bits, or 626 bytes, far more than a budget of 64. The caller still
    // gets the set; it is just not kept, and it does not count towards the cached bytes.
    Reopen(64);
    Change(3, {5000});
    m_Store->LoadBitVector(3, bits);
    ASSERT_FALSE(bits.IsNull());
    EXPECT_TRUE(bits->at(5000));
    EXPECT_EQ(m_Store->GetCachedListCount(), 0u);
    EXPECT_EQ(m_Store->GetCachedBytes(), 0u);
}

TEST_F(DocIDListFixture, TheCacheEvictsTheLeastRecentlyUsedList)
{
    Reopen(3000); // room for two lists of 1250 bytes
    // Document 9999 makes each set 10000 bits long, which is 1250 bytes. All three would need
    // 3750, more than the budget.
    for (std::uint32_t list = 0; list < 3; ++list)
        Change(list, {9999});
    FileDocIDList::SharedBits bits;
    m_Store->LoadBitVector(0, bits);
    m_Store->LoadBitVector(1, bits);
    // Loading list 0 a second time makes list 1 the one unused for longest, so list 1 has to go
    // when list 2 comes in.
    m_Store->LoadBitVector(0, bits);
    m_Store->LoadBitVector(2, bits);
    EXPECT_EQ(m_Store->GetCachedListCount(), 2u);
    // Two sets of 1250 bytes: the bytes of the evicted set must be taken off the total.
    EXPECT_EQ(m_Store->GetCachedBytes(), 2500u);
}

TEST_F(DocIDListFixture, ACommitAlwaysReplacesWhatReadersSee)
{
    // Readers load list 0 without pause while commits rewrite it; after
    // each commit the list read is the committed one, never a stale cached
    // copy of a load that began before the commit.
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    // The threads use the store through the fixture, so the store must not be reopened before they
    // have been joined. At first list 0 does not exist, and they read empty results.
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([this, &done] {
            while (!done.load())
                (void)m_Store->Ids(0);
        });
    std::set<std::uint32_t> model;
    std::mt19937 random(11);
    for (int round = 0; round < 80; ++round) {
        FileDocIDList::IDList added, removed;
        const std::uint32_t id = random() % 5000;
        // The drawn id is removed if the list has it and added if not, so every round really
        // changes the list and a stale copy cannot pass for the new one.
        if (model.count(id) != 0) {
            removed.push_back(id);
            model.erase(id);
        } else {
            added.push_back(id);
            model.insert(id);
        }
        m_Store->BeginTransaction();
        m_Store->AddInfo(0, added, removed);
        m_Store->PreCommit(NO_STOP);
        m_Store->Commit(NO_STOP);
        // The readers may have put the list into the cache at any moment around the commit. What
        // counts is that a load begun after Commit has returned gives the new content.
        ASSERT_EQ(m_Store->Ids(0), std::vector<std::uint32_t>(model.begin(), model.end())) << round;
    }
    // The flag has to be set before joining, or the readers would loop on and the joins would not
    // return.
    done = true;
    for (std::thread& reader : readers)
        reader.join();
}

TEST_F(DocIDListFixture, DamagedRecordsAreRefusedBeforeAnythingIsAllocated)
{
    Change(0, {1, 2});
    const FileDocIDList::IndexFileStruct good = m_Store->GetIndexRecord(0);
    // Overwrites the index record of list 0 behind the store's back. The store is closed first and
    // opened again afterwards, so that the damaged record is what it reads.
    const auto damage = [&](FileDocIDList::IndexFileStruct record) {
        m_Store.reset();
        // Opening for both reading and writing keeps the rest of the file; opening for output
        // alone would empty it. The write starts at byte 0, where the record of list 0 lies.
        std::fstream file(Path(".cix"), std::ios::binary | std::ios::in | std::ios::out);
        file.write(reinterpret_cast<const char*>(&record), sizeof record);
        file.close();
        Reopen();
    };
    FileDocIDList::IndexFileStruct wide = good;
    // One above the highest document id, 0xFFFFFF. Sizing a bit set from such a field unchecked
    // would let the file decide how much memory is taken.
    wide.MaxDocID = 0x1000000;
    FileDocIDList::IndexFileStruct longer = good;
    // The data ends one byte behind its block, the smallest overrun there is.
    longer.DataEnd = good.Offset + good.BlockSize + 1;
    FileDocIDList::IndexFileStruct pastFile = good;
    pastFile.BlockSize = 0x10000000;
    // The data stays inside the block the record claims, so comparing the two fields finds nothing
    // wrong. The claim has to be checked against the real file, which is just 1024 bytes long.
    pastFile.DataEnd = good.Offset + 0x8000000;
    for (const auto& record : {wide, longer, pastFile}) {
        damage(record);
        FileDocIDList::SharedBits bits;
        EXPECT_THROW(m_Store->LoadBitVector(0, bits), Tolvan::KIEIndexFileDamaged);
    }
    damage(wide);
    // The loop above has shown that this record throws; here the text is compared, which must name
    // the damaged file.
    try {
        FileDocIDList::SharedBits bits;
        m_Store->LoadBitVector(0, bits);
    } catch (const Tolvan::KIEIndexFileDamaged& error) {
        EXPECT_EQ(error.What(), u"The index file " + Platform::WidenUtf8(Path(".cix")) +
                                    u" is damaged: a set reaches beyond the document ids.");
    }
    // With the old record back, the list reads as before: refusing the damaged ones changed
    // nothing in the block.
    damage(good);
    EXPECT_EQ(m_Store->Ids(0), (std::vector<std::uint32_t>{1, 2}));
}

TEST_F(DocIDListFixture, StoredBytesAreTheRecordsBlocksAndFreeList)
{
    // Starting with list 1 leaves list 0 as a hole, so the index shows an empty record next to a
    // used one.
    Change(1, {0, 9, 17});
    Change(1, {20}, {9});
    const std::string cix = FileBytes(Path(".cix"));
    ASSERT_EQ(cix.size(), 32u);
    // List 0: the empty record; list 1: MaxDocID 20, its block at 0.
    EXPECT_EQ(U32At(cix, 0), 0u);
    // The fields are MaxDocID, Offset, DataEnd and BlockSize, four bytes each. An empty record has
    // all bits set in Offset and DataEnd, because offset 0 is a valid place for a block, as list 1
    // shows.
    EXPECT_EQ(U32At(cix, 4), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(cix, 8), 0xFFFFFFFFu);
    EXPECT_EQ(U32At(cix, 12), 0u);
    // The added document raised the maximum from 17 to 20, though the snapshot in the block still
    // ends at 17.
    EXPECT_EQ(U32At(cix, 16), 20u);
    EXPECT_EQ(U32At(cix, 20), 0u);
    const std::uint32_t dataEnd = U32At(cix, 24);
    EXPECT_EQ(U32At(cix, 28), 1024u);

    // The block: the snapshot of {0, 9, 17} (18 bits, 3 bytes), then the
    // delta: flags 3, added {20}, removed {9}.
    const std::string cin = FileBytes(Path(".cin"));
    // The file is as long as the whole reserved block, not just its used part.
    ASSERT_EQ(cin.size(), 1024u);
    // The snapshot starts with the length of its compressed bytes, so the reader knows where the
    // deltas begin.
    const std::uint32_t length = U32At(cin, 0);
    std::uint8_t inflated[3] = {};
    uLongf inflatedSize = sizeof inflated;
    ASSERT_EQ(uncompress(inflated, &inflatedSize, reinterpret_cast<const Bytef*>(cin.data() + 4), length), Z_OK);
    EXPECT_EQ(inflatedSize, 3u);
    // Bits are filled from the top of each byte: document 0 is 0x80 in byte 0, and 9 and 17 are
    // each the second bit of their byte, 0x40. Document 9 is still set, as its removal is recorded
    // in the delta alone.
    EXPECT_EQ(inflated[0], 0x80);
    EXPECT_EQ(inflated[1], 0x40);
    EXPECT_EQ(inflated[2], 0x40);
    std::string delta(1, '\x03');
    Tolvan::DocumentSets::AppendIDList(delta, List({20}));
    Tolvan::DocumentSets::AppendIDList(delta, List({9}));
    // The block lies at offset 0, so DataEnd can be used directly as a position in the file. The
    // delta fills everything between the snapshot and that point.
    EXPECT_EQ(cin.substr(4 + length, dataEnd - 4 - length), delta);

    // The free list: the rest of the 32-bit range.
    const std::string pty = FileBytes(Path(".pty"));
    ASSERT_EQ(pty.size(), 12u);
    EXPECT_EQ(U32At(pty, 0), 1u);
    // One free range that starts right behind the block at 1024 and is 0xFFFFFFFF - 1024 long, so
    // it ends at 0xFFFFFFFF.
    EXPECT_EQ(U32At(pty, 4), 0xFFFFFFFFu - 1024);
    EXPECT_EQ(U32At(pty, 8), 1024u);
}

TEST_F(DocIDListFixture, ShrinkRenumbersDocumentsAndListsAndCopiesWhenNothingChanges)
{
    Change(0, {3});
    Change(1, {7});
    Change(2, {1, 5});
    Change(3, {1, 3, 5, 8});
    const Vorsk::Testing::ScratchDirectory target;
    FileDocIDList::IDList removedLists;
    FileDocIDList::IDPairs changedLists;
    std::vector<double> progress;
    // Without documents 3 and 7, lists 0 and 1 are empty and disappear, and lists 2 and 3 move
    // down to 0 and 1.
    m_Store->Shrink(Platform::WidenUtf8(target.Path()), List({3, 7}), {}, removedLists, changedLists, true, nullptr,
                    NO_STOP);
    EXPECT_EQ(std::vector<std::uint32_t>(removedLists.begin(), removedLists.end()),
              (std::vector<std::uint32_t>{0, 1}));
    EXPECT_EQ(changedLists, (FileDocIDList::IDPairs{{2, 0}, {3, 1}}));
    {
        // The copy lives in its own scope, so it is closed before the original store is used
        // again.
        const auto config = MakeConfig(target.Path());
        OpenDocIDList copy(*config, "Collections", 262144, 1048576, true, true);
        copy.RecoveryDone();
        EXPECT_EQ(copy.GetMaxListID(), 2u);
        EXPECT_EQ(copy.Ids(0), (std::vector<std::uint32_t>{1, 4}));
        // A document moves down by the number of removed ids below it: 5 becomes 4, and 8, with
        // both 3 and 7 below it, becomes 6.
        EXPECT_EQ(copy.Ids(1), (std::vector<std::uint32_t>{1, 4, 6}));
    }

    // Nothing removed: a byte copy, and the store keeps working.
    const Vorsk::Testing::ScratchDirectory same;
    FileDocIDList::IDList noLists;
    FileDocIDList::IDPairs noPairs;
    m_Store->Shrink(Platform::WidenUtf8(same.Path()), {}, {}, noLists, noPairs, true, nullptr, NO_STOP);
    for (const char* extension : {".cix", ".cin", ".pty"})
        EXPECT_EQ(FileBytes(same.File(std::string("Collections") + extension)), FileBytes(Path(extension)));
    // List 4 is still the next free id in the original store. Compaction writes to the target
    // folder and leaves the lists here with their old numbers.
    Change(4, {2});
    EXPECT_EQ(m_Store->Ids(4), (std::vector<std::uint32_t>{2}));
}

TEST_F(DocIDListFixture, AStoppedShrinkLeavesNoOpenTransactionInTheTarget)
{
    Change(0, {3});
    const Vorsk::Testing::ScratchDirectory target;
    FileDocIDList::IDList removedLists;
    FileDocIDList::IDPairs changedLists;
    const std::atomic<bool> stop{true};
    m_Store->Shrink(Platform::WidenUtf8(target.Path()), List({1}), {}, removedLists, changedLists, true, nullptr,
                    stop);
    // A journal left in the target would be taken for a pending transaction by the next store that
    // commits over that folder.
    EXPECT_FALSE(std::filesystem::exists(target.File("Collections.ctr")));
    EXPECT_TRUE(removedLists.empty());
}

TEST_F(DocIDListFixture, MisuseIsRefused)
{
    // No transaction has been opened yet, so there is no journal the change could go to.
    EXPECT_THROW(m_Store->AddInfo(0, List({1}), List({})), std::logic_error);
    m_Store->BeginTransaction();
    // The highest allowed id is 0xFFFFFF. The refusal comes before anything is recorded for list
    // 0, so the valid call that follows goes through.
    EXPECT_THROW(m_Store->AddInfo(0, List({0x1000000}), List({})), std::out_of_range);
    m_Store->AddInfo(0, List({1}), List({}));
    // A list may be changed once per transaction. Callers with several changes have to gather them
    // into one call first, as the collection store does.
    EXPECT_THROW(m_Store->AddInfo(0, List({2}), List({})), std::logic_error);
    m_Store->Rollback();
}

} // namespace

namespace {

// At the moment a reader has decoded list 0 from the files, a commit
// rewrites the list: the reader's result is the old list, which must not
// enter the cache.
OpenDocIDList* g_RacedStore = nullptr;
// The hook is a plain function and cannot capture anything, so the store and this switch are
// globals. The switch makes the hook act once.
bool g_RaceArmed = false;

// Runs inside the reader's own call, after decoding and before the result is handed on. That puts
// a whole commit into the gap on every run, without threads or timing.
void CommitWhileDecoded(Tolvan::Testing::KIECrashPoint point)
{
    if (point != Tolvan::Testing::KIECrashPoint::STORE_SET_DECODED || !g_RaceArmed)
        return;
    // Switched off before the transaction starts, so that a decode reached from within it would
    // not start another one.
    g_RaceArmed = false;
    g_RacedStore->BeginTransaction();
    g_RacedStore->AddInfo(0, List({8}), List({}));
    g_RacedStore->PreCommit(NO_STOP);
    g_RacedStore->Commit(NO_STOP);
}

TEST_F(DocIDListFixture, ALoadThatBeganBeforeACommitDoesNotEnterTheCache)
{
    Change(0, {3});
    g_RacedStore = m_Store.get();
    g_RaceArmed = true;
    Tolvan::Testing::SetKIECrashPointHook(&CommitWhileDecoded);
    FileDocIDList::SharedBits bits;
    m_Store->LoadBitVector(0, bits);
    // The hook is removed as soon as the load is over, so that the loads below run undisturbed.
    Tolvan::Testing::SetKIECrashPointHook(nullptr);
    // Proves that the hook fired. If the crash point were not reached, the rest of the test would
    // say nothing about the race.
    ASSERT_FALSE(g_RaceArmed);
    // The load itself returns what it read; the cache does not keep it.
    EXPECT_EQ(SetBits(*bits), (std::vector<std::uint32_t>{3}));
    // Had the old set been kept, the next load would return {3} from the cache. Instead it goes
    // back to the files and finds {3, 8}.
    EXPECT_EQ(m_Store->GetCachedListCount(), 0u);
    EXPECT_EQ(m_Store->Ids(0), (std::vector<std::uint32_t>{3, 8}));
}

TEST_F(DocIDListFixture, ABlockFreedByATransactionIsHandedOutOnlyAfterItsCommit)
{
    Change(0, {3});
    const FileDocIDList::IndexFileStruct before = m_Store->GetIndexRecord(0);
    // List 0 outgrows its block, list 1 needs one of the same size.
    FileDocIDList::IDList many;
    // The step of 37 modulo a prime gives 4000 distinct ids spread over a wide range, which
    // compress too badly to fit into the old block. Products above 100002 wrap round, id 2703
    // giving 8 for example, so the ids have to be sorted again.
    for (std::uint32_t id = 0; id < 4000; ++id)
        many.push_back(id * 37 % 100003);
    std::sort(many.begin(), many.end());
    m_Store->BeginTransaction();
    m_Store->AddInfo(0, many, FileDocIDList::IDList());
    // List 1 would fit exactly into the block list 0 has just left. It must not get it: until the
    // commit is through, the index still points there, and a rollback would find the old list
    // overwritten.
    m_Store->AddInfo(1, List({5}), List({}));
    m_Store->PreCommit(NO_STOP);
    m_Store->Commit(NO_STOP);
    EXPECT_NE(m_Store->GetIndexRecord(0).Offset, before.Offset);
    EXPECT_NE(m_Store->GetIndexRecord(1).Offset, before.Offset);
    // The next transaction may take it.
    Change(2, {6});
    // Once the commit is done nothing refers to the old block any more, so a list of that size
    // gets it.
    EXPECT_EQ(m_Store->GetIndexRecord(2).Offset, before.Offset);
}

} // namespace

namespace {

TEST_F(DocIDListFixture, DiskSpaceIsTheSumOfTheStoresFiles)
{
    Change(0, {3, 4000});
    const auto size = [this](const char* extension) { return std::filesystem::file_size(Path(extension)); };
    EXPECT_EQ(m_Store->GetDiskSpaceUsed(), size(".cix") + size(".cin") + size(".pty"));
    m_Store->BeginTransaction();
    m_Store->AddInfo(1, List({2}), List({}));
    m_Store->PreCommit(NO_STOP);
    // Between PreCommit and the end of Commit the journal is on disk as well and has to be
    // counted. The sizes are taken from the files at the same moment, so the check does not depend
    // on how large a journal is.
    EXPECT_EQ(m_Store->GetDiskSpaceUsed(), size(".cix") + size(".cin") + size(".pty") + size(".ctr"));
    m_Store->Commit(NO_STOP);
}

} // namespace
