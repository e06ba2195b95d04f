// The source-information database: its files and version stamp, refresh
// numbering, removal, write-back of records and the commit order.

#include "SourceInfoDBCrashSupport.h"
#include "SourceInfoDBTestSupport.h"

#include <CrawlersEngine/CrawlersEngineException.h>
#include <CrawlersEngine/SourceInfoDB.h>

#include "VorskKilledChild.h"
#include "VorskTestSupport.h"
#include "../../VorskBTree/src/VorskBTreeCrashPoints.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

using Testing::ContentOf;

// Runs SourceInfoDB against real files in scratch folders and checks what callers can rely on. The
// database keeps sources and refresh records in two maps, and a refresh record is reached through
// the record of its source. Records handed out are copies, so the tests change a copy, call Update
// and fetch the entry again to see what was stored. Later tests go through PreCommit, Commit and
// Rollback, comparing whole contents as bytes, and finally kill a child process inside a commit to
// learn which tree is handled first.
bool Exists(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Keeps the order in which GetRefreshInfoRecords delivers the records, so comparing with an
// expected vector checks order as well as numbers.
std::vector<std::uint32_t> NumbersOf(const SourceInfoDB::SourceInfoRecord& record)
{
    SourceInfoDB::RefreshInfoRecords records;
    record.GetRefreshInfoRecords(records);
    std::vector<std::uint32_t> numbers;
    for (const auto& refresh : records)
        numbers.push_back(refresh->ID());
    return numbers;
}

// Wraps the bytes in a fresh buffer because SetCustomData takes its data from a stream buffer,
// starting at the read position.
void SetCustomData(CustomDataRecord<RefreshInfo>& record, const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    record.SetCustomData(buffer);
}

void SetCustomData(CustomDataRecord<SourceInfoData>& record, const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    record.SetCustomData(buffer);
}

std::string CustomDataOf(const CustomDataRecord<RefreshInfo>& record)
{
    // Must start empty: GetCustomData adds to what the buffer already holds.
    Vorsk::ByteStreamBuf out;
    record.GetCustomData(out);
    return out.Bytes();
}

TEST(SourceInfoDBTest, FreshFolderGetsTreesAndStamp)
{
    // Declared ahead of the databases so that it is destroyed after them.
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string path = folder.Path() + "/";
    {
        // The inner scope closes this database before its files are inspected and the same folder
        // is opened again.
        SourceInfoDB db(path);
        EXPECT_EQ(db.SourceMap().Size(), 0u);
        EXPECT_EQ(db.RefreshMap().Size(), 0u);
        EXPECT_EQ(db.RefreshMap().GetMaxRecordSize(), 13089u);
        EXPECT_GT(db.GetDiskSpaceUsed(), 0u);
    }
    EXPECT_TRUE(Exists(path + "SourceInfo.rdb"));
    EXPECT_TRUE(Exists(path + "SourceInfo.sdb"));
    // An exact comparison: the stamp is the bare digit, without a line end.
    EXPECT_EQ(Vorsk::Testing::ReadFile(path + "SourceInfo.vs"), "3");
    EXPECT_FALSE(Exists(path + "SourceInfo.vs.new"));
    // Opening a second time must accept the stamp and trees left by the first; an exception here
    // fails the test.
    SourceInfoDB again(path);

    // A path without its separator is a plain prefix.
    { SourceInfoDB prefixed(folder.Path() + "/db"); }
    // The prefix is joined as it stands: "db" followed by "SourceInfo.rdb" gives
    // "dbSourceInfo.rdb" inside the folder.
    EXPECT_TRUE(Exists(folder.File("dbSourceInfo.rdb")));
    EXPECT_TRUE(Exists(folder.File("dbSourceInfo.sdb")));
    EXPECT_TRUE(Exists(folder.File("dbSourceInfo.vs")));
}

TEST(SourceInfoDBTest, StampOtherThanThreeIsRefused)
{
    struct Case {
        std::string stamp;
        bool accepted;
    };
    // White space around the 3 is tolerated. 65539 is 65536 + 3, so a reader that cut the number
    // to 16 bits would wrongly take it for 3.
    for (const Case& c : {Case{"3\n", true}, Case{" 3", true}, Case{"2", false}, Case{"4", false}, Case{"", false},
                          Case{"three", false}, Case{"65539", false}}) {
        const Vorsk::Testing::ScratchDirectory folder;
        const std::string path = folder.Path() + "/";
        // Written before the first opening, so the constructor meets this stamp in a folder that
        // has no trees yet.
        folder.Create("SourceInfo.vs", c.stamp);
        if (c.accepted) {
            EXPECT_NO_THROW(SourceInfoDB db(path)) << c.stamp;
            continue;
        }
        try {
            SourceInfoDB db(path);
            // Reached when the constructor accepts a bad stamp. The failure is not fatal, so the
            // remaining cases still run.
            ADD_FAILURE() << c.stamp;
        } catch (const CrawlersEngineException& error) {
            EXPECT_EQ(error.What(), u"Bad version of the SourceInfoDB.");
        }
        // The trees were closed again: a new database opens them.
        folder.Create("SourceInfo.vs", "3");
        EXPECT_NO_THROW(SourceInfoDB db(path)) << c.stamp;
    }
}

TEST(SourceInfoDBTest, RefreshNumbersFollowTheHighestOfEachSource)
{
    const Vorsk::Testing::ScratchDirectory folder;
    SourceInfoDB db(folder.Path() + "/");
    const auto source = db.CreateSourceInfo(SourceKey(1, 1, 1));
    // A new number is one above the highest still stored for the source, or 0 when none is stored.
    EXPECT_EQ(source->AddRefreshInfoRecord(RefreshInfo())->ID(), 0u);
    EXPECT_EQ(source->AddRefreshInfoRecord(RefreshInfo())->ID(), 1u);
    // Removing the highest number makes it available again: 0 is left, so the next is 1.
    source->RemoveRefreshInfoRecord(1);
    EXPECT_EQ(source->AddRefreshInfoRecord(RefreshInfo())->ID(), 1u);
    // Removing a lower number leaves a gap that is not filled: 1 is still the highest, so the next
    // is 2.
    source->RemoveRefreshInfoRecord(0);
    EXPECT_EQ(source->AddRefreshInfoRecord(RefreshInfo())->ID(), 2u);
    EXPECT_EQ(NumbersOf(*source), (std::vector<std::uint32_t>{1, 2}));
    // Number 7 was never given out; removing it must pass without an exception.
    source->RemoveRefreshInfoRecord(7);

    // Sources are numbered apart.
    const auto neighbour = db.CreateSourceInfo(SourceKey(1, 1, 2));
    const auto other = db.CreateSourceInfo(SourceKey(1, 1, 3));
    // The neighbour's key sorts between the other two and takes numbers 0 to 5. The lookup of the
    // highest number must stay within one source's keys, or the next source would not start at 0.
    for (int i = 0; i < 6; ++i)
        neighbour->AddRefreshInfoRecord(RefreshInfo());
    EXPECT_EQ(other->AddRefreshInfoRecord(RefreshInfo())->ID(), 0u);
    source->ClearRefeshInfoRecords();
    EXPECT_FALSE(source->HasRefreshInfoRecord());
    EXPECT_EQ(source->AddRefreshInfoRecord(RefreshInfo())->ID(), 0u);
    source->ClearRefeshInfoRecords();
    for (int i = 0; i < 5; ++i)
        source->AddRefreshInfoRecord(RefreshInfo());
    // Of the numbers 0 to 4 this leaves 3 and 4. The next is then 5, although only two records
    // remain, so numbering cannot be based on the count.
    for (const std::uint32_t number : {0u, 1u, 2u})
        source->RemoveRefreshInfoRecord(number);
    EXPECT_EQ(source->AddRefreshInfoRecord(RefreshInfo())->ID(), 5u);
    EXPECT_EQ(source->NbRefreshInfoRecord(), 3u);
    // Clearing the source next to it has not touched these six.
    EXPECT_EQ(neighbour->NbRefreshInfoRecord(), 6u);
    EXPECT_EQ(source->GetFirstRefreshInfoRecord()->ID(), 3u);
}

TEST(SourceInfoDBTest, RemovingASourceLeavesItsNeighbours)
{
    const Vorsk::Testing::ScratchDirectory folder;
    SourceInfoDB db(folder.Path() + "/");
    for (const std::uint16_t id : {0, 1, 2}) {
        const auto source = db.CreateSourceInfo(SourceKey(1, 1, id));
        for (int i = 0; i < 3; ++i)
            source->AddRefreshInfoRecord(RefreshInfo());
    }
    db.RemoveSourceInfo(SourceKey(1, 1, 1));
    // A key that was never stored is ignored.
    db.RemoveSourceInfo(SourceKey(9, 9, 9));
    EXPECT_FALSE(db.HasSourceInfo(SourceKey(1, 1, 1)));
    EXPECT_TRUE(db.GetSourceInfo(SourceKey(1, 1, 1)).IsNull());
    // Three sources with three refreshes make 9; removing the middle source takes its 3 along.
    EXPECT_EQ(db.RefreshMap().Size(), 6u);
    for (const std::uint16_t id : {0, 2}) {
        const auto source = db.GetSourceInfo(SourceKey(1, 1, id));
        ASSERT_FALSE(source.IsNull());
        EXPECT_EQ(NumbersOf(*source), (std::vector<std::uint32_t>{0, 1, 2}));
    }
    // A record of a removed source finds nothing and stores nothing.
    const auto removed = db.CreateSourceInfo(SourceKey(1, 1, 1));
    db.RemoveSourceInfo(SourceKey(1, 1, 1));
    EXPECT_TRUE(removed->GetFirstRefreshInfoRecord().IsNull());
    EXPECT_TRUE(removed->GetRefreshInfoRecord(0).IsNull());
    // Update must not bring the removed entry back, which the next check confirms.
    EXPECT_FALSE(removed->Update(false));
    EXPECT_FALSE(db.HasSourceInfo(SourceKey(1, 1, 1)));
    db.Clear();
    EXPECT_EQ(db.RefreshMap().Size() + db.SourceMap().Size(), 0u);
}

TEST(SourceInfoDBTest, RecordsAreDetachedCopiesWrittenBackWithUpdate)
{
    const Vorsk::Testing::ScratchDirectory folder;
    SourceInfoDB db(folder.Path() + "/");
    const SourceKey key(2, 3, 4);
    auto first = db.CreateSourceInfo(key);
    first->IsLiveIndexingEnabled(true);
    // Up to here the changes exist in this copy alone; the stored entry is still the default one.
    SetCustomData(*first, "custom");
    // Creating a stored key gives the stored record, not a new default one.
    EXPECT_FALSE(db.CreateSourceInfo(key)->IsLiveIndexingEnabled());
    ASSERT_TRUE(first->Update(false));
    const auto again = db.CreateSourceInfo(key);
    EXPECT_TRUE(again->IsLiveIndexingEnabled());
    // The casts select the stream form that includes custom data, so "custom" is compared along
    // with the flag.
    EXPECT_EQ(Testing::StreamedBytes(static_cast<const CustomDataRecord<SourceInfoData>&>(*again)),
              Testing::StreamedBytes(static_cast<const CustomDataRecord<SourceInfoData>&>(*first)));

    // Of two records of one key the last update wins, custom data included.
    const auto one = first->AddRefreshInfoRecord(RefreshInfo());
    // A second, independent copy of entry 0, the number the new source gave its first refresh.
    const auto two = first->GetRefreshInfoRecord(0);
    one->SetStatus(RefreshInfo::REFRESH_RUNNING);
    SetCustomData(*one, "one");
    two->SetStatus(RefreshInfo::REFRESH_ENDED);
    SetCustomData(*two, "two");
    EXPECT_TRUE(one->Update(false));
    EXPECT_TRUE(two->Update(false));
    const auto stored = first->GetRefreshInfoRecord(0);
    EXPECT_EQ(stored->GetStatus(), RefreshInfo::REFRESH_ENDED);
    EXPECT_EQ(CustomDataOf(*stored), "two");

    // Too large: false, the stored entry unchanged, restored on request.
    SetCustomData(*one, std::string(13089, 'x'));
    EXPECT_FALSE(one->Update(false));
    // With false, a failed update leaves the oversized data in the caller's copy.
    EXPECT_EQ(one->CustomDataSize(), 13089u);
    EXPECT_EQ(CustomDataOf(*first->GetRefreshInfoRecord(0)), "two");
    // The result is still false, but the copy is reloaded from the store and so takes on what the
    // other record wrote last.
    EXPECT_FALSE(one->Update(true));
    EXPECT_EQ(CustomDataOf(*one), "two");
    EXPECT_EQ(one->GetStatus(), RefreshInfo::REFRESH_ENDED);
    // The largest value that fits: 13089 bytes less the key and the record.
    const std::uint32_t room = 13089 - 10 - static_cast<std::uint32_t>(Testing::StreamedBytes(static_cast<const RefreshInfo&>(*one)).size());
    SetCustomData(*one, std::string(room, 'y'));
    EXPECT_TRUE(one->Update(false));
    // One byte more must fail, which shows that the limit itself is still allowed.
    SetCustomData(*one, std::string(room + 1, 'y'));
    EXPECT_FALSE(one->Update(false));

    // Appends to what the vector holds.
    SourceInfoDB::RefreshInfoRecords records;
    first->GetRefreshInfoRecords(records);
    first->AddRefreshInfoRecord(RefreshInfo());
    // The first call delivered record 0 and this one adds 0 and 1, hence three entries with 0
    // twice.
    first->GetRefreshInfoRecords(records);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0]->ID(), 0u);
    EXPECT_EQ(records[1]->ID(), 0u);
    EXPECT_EQ(records[2]->ID(), 1u);
    EXPECT_EQ(CustomDataOf(*records[2]), "");

    // The lock is recursive and shared by the records.
    first->LockDB();
    db.LockDB();
    two->LockDB();
    two->UnlockDB();
    db.UnlockDB();
    first->UnlockDB();
}

TEST(SourceInfoDBTest, CommitSurvivesReopeningAndRollbackDropsChanges)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string path = folder.Path() + "/";
    Testing::SourceInfoDBContent committed;
    {
        SourceInfoDB db(path);
        db.CreateSourceInfo(SourceKey(1, 2, 3))->AddRefreshInfoRecord(RefreshInfo());
        // The two steps of a commit: PreCommit prepares the trees, then Commit makes the change
        // final.
        db.PreCommit();
        db.Commit();
        committed = ContentOf(db);
        db.CreateSourceInfo(SourceKey(1, 2, 4));
        db.Rollback();
        EXPECT_EQ(ContentOf(db), committed);
        // Neither committed nor rolled back: closing the database must drop it.
        db.CreateSourceInfo(SourceKey(1, 2, 5));
    }
    SourceInfoDB db(path);
    EXPECT_EQ(ContentOf(db), committed);
    // One refresh entry and one source entry. Without this check, two empty contents would also
    // compare equal.
    EXPECT_EQ(committed.size(), 2u);
}

// A child that adds a source and a refresh record, then dies at the first
// step `point` of a commit (the first tree to reach it).
void DieInFirstTreeCommit(const std::string& path, VorskBTree::Testing::CrashPoint point)
{
    // The qualified name reaches the shared helper rather than this wrapper. The callback changes
    // both trees, so whichever is committed first has work to do.
    Testing::DieInFirstTreeCommit(path, point, [](SourceInfoDB& db) {
        db.CreateSourceInfo(SourceKey(1, 1, 1))->AddRefreshInfoRecord(RefreshInfo());
    });
}

TEST(SourceInfoDBTest, CommitStepsTouchTheRefreshTreeFirst)
{
    {
        // Prepared: only the refresh tree; committing then keeps its change alone.
        const Vorsk::Testing::ScratchDirectory folder;
        const std::string path = folder.Path() + "/";
        DieInFirstTreeCommit(path, VorskBTree::Testing::CrashPoint::PRE_COMMIT_11);
        SourceInfoDB db(path);
        // The refresh tree was prepared before the child died, so its change can still be
        // completed; the source tree's was not. The opposite order would swap the two counts.
        db.Commit();
        EXPECT_EQ(db.RefreshMap().Size(), 1u);
        EXPECT_EQ(db.SourceMap().Size(), 0u);
    }
    {
        // Committed: only the refresh tree; rolling back drops the other's change.
        const Vorsk::Testing::ScratchDirectory folder;
        const std::string path = folder.Path() + "/";
        DieInFirstTreeCommit(path, VorskBTree::Testing::CrashPoint::COMMIT_5);
        SourceInfoDB db(path);
        // A tree that has finished its commit is out of Rollback's reach, so the refresh record
        // stays while the source is gone.
        db.Rollback();
        EXPECT_EQ(db.RefreshMap().Size(), 1u);
        EXPECT_EQ(db.SourceMap().Size(), 0u);
    }
}

} // namespace
} // namespace Tolvan
