// The refresh requests the source-information database keeps until a commit
// holds them: a process that ends (or is killed) after asking for a refresh
// and before the next commit leaves its record out of the trees, and the
// rollback of the next start gives it back as a pending record, as it stood
// before its refresh began.

#include "SourceInfoDBCrashSupport.h"

#include <CrawlersEngine/SourceInfoDB.h>

#include "VorskKilledChild.h"
#include "VorskTestSupport.h"

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {
namespace {

const SourceKey KEY(1, 2, 3);
const SourceKey OTHER(1, 2, 4);

// What a source's refresh record says, for comparisons.
struct Seen {
    std::uint32_t Number;
    RefreshInfo::RefreshType Type;
    RefreshInfo::RefreshStatus Status;
    std::string CustomData;
    std::u16string LastDocument;

    friend bool operator==(const Seen&, const Seen&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Seen& seen)
    {
        return out << "{#" << seen.Number << " type " << seen.Type << " status " << seen.Status << " data '"
                   << seen.CustomData << "' last " << seen.LastDocument.size() << " units}";
    }
};

std::vector<Seen> RecordsOf(SourceInfoDB& db, const SourceKey& key)
{
    db.LockDB();
    std::vector<Seen> seen;
    for (auto position = db.FirstRefreshOf(key); db.IsRefreshOf(position, key); ++position) {
        const CustomDataRecord<RefreshInfo>& record = position->second;
        Vorsk::ByteStreamBuf data;
        record.GetCustomData(data);
        seen.push_back({position->first.Number, record.GetRefreshType(), record.GetStatus(), data.Bytes(),
                        record.GetLastRefreshedDocument()});
    }
    db.UnlockDB();
    return seen;
}

// A refresh asked for as the file and mail crawlers ask: created pending,
// then given its crawler's custom data.
SourceInfoDB::RefreshInfoRecordPtr Ask(SourceInfoDB& db, const SourceKey& key, RefreshInfo::RefreshType type,
                                       const std::string& data)
{
    const auto source = db.CreateSourceInfo(key);
    RefreshInfo info;
    info.SetRefreshType(type);
    const auto record = source->AddRefreshInfoRecord(info);
    Vorsk::ByteStreamBuf bytes(data);
    record->SetCustomData(bytes);
    record->Update(true);
    return record;
}

// The refresh of a record begins, as the refresh manager begins it, and
// goes on for a while.
void Begin(const SourceInfoDB::RefreshInfoRecordPtr& record)
{
    record->SetStatus(RefreshInfo::REFRESH_RUNNING);
    record->AddEvent({CommandEventInfo::EVENT_STARTED, Vorsk::DateTime::GetCurrentDateTime()});
    record->Update(true);
    record->SetLastRefreshedDocument(u"file:///srv/more/b.txt");
    Vorsk::ByteStreamBuf progress(std::string("progress"));
    record->SetCustomData(progress);
    record->Update(true);
}

void Commit(SourceInfoDB& db)
{
    db.LockDB();
    db.PreCommit();
    db.Commit();
    db.UnlockDB();
}

// Whether every pending record of the source stands as asked for: no
// dates, no last document, only creation events.
bool PendingOnesAsAsked(SourceInfoDB& db, const SourceKey& key)
{
    db.LockDB();
    bool asked = true;
    for (auto position = db.FirstRefreshOf(key); db.IsRefreshOf(position, key); ++position) {
        const RefreshInfo& record = position->second;
        if (record.GetStatus() != RefreshInfo::REFRESH_PENDING)
            continue;
        asked = asked && record.GetStartDate() == Vorsk::DateTime() && record.GetEndDate() == Vorsk::DateTime() &&
                record.GetLastRefreshedDocument().empty() && !record.GetEvents().empty() &&
                std::all_of(record.GetEvents().begin(), record.GetEvents().end(), [](const CommandEventInfo& event) {
                    return event.Type == CommandEventInfo::EVENT_CREATED;
                });
    }
    db.UnlockDB();
    return asked;
}

// The next start: the database reopened, rolled back as the index's
// recovery does, and the source taken up by the crawlers engine.
std::uint32_t Restart(const std::string& path, std::vector<Seen>& seen)
{
    SourceInfoDB db(path);
    db.LockDB();
    db.Rollback();
    const std::uint32_t restored = db.RestoreRefreshRequests(KEY);
    db.UnlockDB();
    seen = RecordsOf(db, KEY);
    EXPECT_TRUE(PendingOnesAsAsked(db, KEY));
    return restored;
}

struct Case {
    const char* name;
    // What the first life does after its last commit.
    std::function<void(SourceInfoDB&)> uncommitted;
    // The source's records after the restart, and how many came back.
    std::vector<Seen> expected;
    std::uint32_t restored;
};

class RefreshRequests : public ::testing::TestWithParam<Case> {};

TEST_P(RefreshRequests, ComeBackPendingAfterTheRollbackOfTheNextStart)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string path = folder.Path() + "/";
    {
        SourceInfoDB db(path);
        db.LockDB();
        // Committed before: one refresh that ended.
        const auto ended = Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "ended");
        ended->SetStatus(RefreshInfo::REFRESH_ENDED);
        ended->Update(true);
        db.UnlockDB();
        Commit(db);
        db.LockDB();
        GetParam().uncommitted(db);
        db.UnlockDB();
        // The process ends here, nothing committed.
    }
    std::vector<Seen> seen;
    const std::uint32_t restored = Restart(path, seen);
    EXPECT_EQ(seen, GetParam().expected);
    EXPECT_EQ(restored, GetParam().restored);
}

const Seen ENDED{0, RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_ENDED, "ended", u""};

INSTANTIATE_TEST_SUITE_P(
    SourceInfoDB, RefreshRequests,
    ::testing::Values(
        Case{"Asked",
             [](SourceInfoDB& db) { Ask(db, KEY, RefreshInfo::REFRESH_SOURCE_FORCED, "folder"); },
             {ENDED, {1, RefreshInfo::REFRESH_SOURCE_FORCED, RefreshInfo::REFRESH_PENDING, "folder", u""}}, 1},
        // What it did since it began is lost with the index's rollback: it
        // starts again from the beginning.
        Case{"Begun",
             [](SourceInfoDB& db) { Begin(Ask(db, KEY, RefreshInfo::REFRESH_URI, "one address")); },
             {ENDED, {1, RefreshInfo::REFRESH_URI, RefreshInfo::REFRESH_PENDING, "one address", u""}}, 1},
        Case{"EndedBeforeTheCommit",
             [](SourceInfoDB& db) {
                 const auto record = Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "short");
                 Begin(record);
                 record->SetStatus(RefreshInfo::REFRESH_ENDED);
                 record->Update(true);
             },
             {ENDED, {1, RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, "short", u""}}, 1},
        // The web crawler's: created running, its progress kept elsewhere.
        Case{"CreatedRunning",
             [](SourceInfoDB& db) {
                 RefreshInfo info;
                 info.SetRefreshType(RefreshInfo::REFRESH_SOURCE);
                 info.SetStatus(RefreshInfo::REFRESH_RUNNING);
                 db.CreateSourceInfo(KEY)->AddRefreshInfoRecord(info);
             },
             {ENDED, {1, RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, "", u""}}, 1},
        Case{"CreatedEnded",
             [](SourceInfoDB& db) {
                 RefreshInfo info;
                 info.SetRefreshType(RefreshInfo::REFRESH_URI);
                 info.SetStatus(RefreshInfo::REFRESH_ENDED);
                 db.CreateSourceInfo(KEY)->AddRefreshInfoRecord(info);
             },
             {ENDED}, 0},
        Case{"StoppedOnRequest",
             [](SourceInfoDB& db) {
                 const auto record = Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "stopped");
                 Begin(record);
                 record->AddEvent({CommandEventInfo::EVENT_CANCELLED, Vorsk::DateTime::GetCurrentDateTime()});
                 record->Update(true);
                 record->SetStatus(RefreshInfo::REFRESH_ENDED);
                 record->Update(true);
             },
             {ENDED}, 0},
        // A refused request's record, and the finished one erased by the
        // next request (whose number it took).
        Case{"Erased",
             [](SourceInfoDB& db) {
                 const auto source = db.CreateSourceInfo(KEY);
                 const auto refused = Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "refused");
                 source->RemoveRefreshInfoRecord(refused->ID());
                 source->RemoveRefreshInfoRecord(0);
                 Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "next");
             },
             {ENDED, {1, RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, "next", u""}}, 1},
        Case{"SourceRemoved",
             [](SourceInfoDB& db) {
                 Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "gone");
                 db.RemoveSourceInfo(KEY);
             },
             {ENDED}, 0},
        Case{"OtherSource",
             [](SourceInfoDB& db) { Ask(db, OTHER, RefreshInfo::REFRESH_SOURCE, "other"); },
             {ENDED}, 0},
        Case{"Committed",
             [](SourceInfoDB& db) {
                 Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "committed");
                 db.PreCommit();
                 db.Commit();
                 Ask(db, KEY, RefreshInfo::REFRESH_SOURCE_FORCED, "after");
             },
             {ENDED, {1, RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, "committed", u""},
              {2, RefreshInfo::REFRESH_SOURCE_FORCED, RefreshInfo::REFRESH_PENDING, "after", u""}}, 1}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Killed right after the request: the journal reached the disk before the
// request returned. A second start killed before its commit gives the
// request back once more, not twice; the commit after it forgets it.
TEST(SourceInfoDBRefreshRequestsTest, AKilledRequestComesBackOnceThroughRepeatedStartsUntilACommit)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string path = folder.Path() + "/";
    const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild(nullptr, 0, [&path](int) {
        SourceInfoDB db(path);
        db.LockDB();
        Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "killed");
        Vorsk::Testing::KillSelf();
    });
    ASSERT_TRUE(outcome.killed);
    Vorsk::Testing::WaitForReleasedFiles(path);
    const std::vector<Seen> pending{{0, RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, "killed", u""}};
    std::vector<Seen> seen;
    EXPECT_EQ(Restart(path, seen), 1u);
    EXPECT_EQ(seen, pending);
    EXPECT_EQ(Restart(path, seen), 1u);
    EXPECT_EQ(seen, pending);
    {
        SourceInfoDB db(path);
        db.LockDB();
        db.Rollback();
        db.RestoreRefreshRequests(KEY);
        db.UnlockDB();
        Commit(db);
    }
    EXPECT_EQ(Restart(path, seen), 0u);
    EXPECT_EQ(seen, pending);
}

// A source not taken up again keeps what the rollback lost through the
// commits that follow, until a later start takes it up.
TEST(SourceInfoDBRefreshRequestsTest, LostRequestsOutliveCommitsUntilTheirSourceIsTakenUp)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string path = folder.Path() + "/";
    {
        SourceInfoDB db(path);
        db.LockDB();
        Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "lost");
        Ask(db, OTHER, RefreshInfo::REFRESH_SOURCE, "held");
        db.UnlockDB();
    }
    for (int start = 0; start < 2; ++start) {
        SourceInfoDB db(path);
        db.LockDB();
        db.Rollback();
        EXPECT_EQ(db.RestoreRefreshRequests(OTHER), start == 0 ? 1u : 0u);
        db.PreCommit();
        db.Commit();
        db.UnlockDB();
    }
    std::vector<Seen> seen;
    EXPECT_EQ(Restart(path, seen), 1u);
    EXPECT_EQ(seen, (std::vector<Seen>{{0, RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, "lost", u""}}));
}

// Killed inside the commit that holds the request: in its second phase
// (the index's marker written, so its owner settles it forward) the trees
// hold the request and nothing comes back; in its first, settled back, the
// request comes back.
TEST(SourceInfoDBRefreshRequestsTest, AKillInsideTheCommitIsSettledEitherWayWithTheRequestOnce)
{
    for (const auto& [point, forward] : {std::pair{VorskBTree::Testing::CrashPoint::COMMIT_1, true},
                                         std::pair{VorskBTree::Testing::CrashPoint::PRE_COMMIT_11, false}}) {
        SCOPED_TRACE(forward ? "forward" : "back");
        const Vorsk::Testing::ScratchDirectory folder;
        const std::string path = folder.Path() + "/";
        Testing::DieInFirstTreeCommit(path, point, [](SourceInfoDB& db) {
            Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "committing");
        });
        if (HasFatalFailure())
            return;
        SourceInfoDB db(path);
        db.LockDB();
        if (forward)
            db.Commit();
        else
            db.Rollback();
        EXPECT_EQ(db.RestoreRefreshRequests(KEY), forward ? 0u : 1u);
        db.UnlockDB();
        EXPECT_EQ(RecordsOf(db, KEY),
                  (std::vector<Seen>{{0, RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, "committing", u""}}));
    }
}

// A crash while an entry is written leaves it cut short: it is dropped,
// the entries before it come back, and new ones follow them.
TEST(SourceInfoDBRefreshRequestsTest, AnEntryCutShortIsDroppedAndTheOnesBeforeItKept)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const std::string path = folder.Path() + "/";
    const std::string journal = path + "SourceInfo.rrq";
    {
        SourceInfoDB db(path);
        db.LockDB();
        Ask(db, KEY, RefreshInfo::REFRESH_SOURCE, "whole");
        db.UnlockDB();
    }
    {
        // Its custom data is the record's last entry.
        SourceInfoDB db(path);
        db.LockDB();
        db.Rollback();
        db.RestoreRefreshRequests(KEY);
        Ask(db, KEY, RefreshInfo::REFRESH_URI, "cut");
        db.UnlockDB();
    }
    std::filesystem::resize_file(journal, std::filesystem::file_size(journal) - 3);
    const std::vector<Seen> restored{{0, RefreshInfo::REFRESH_SOURCE, RefreshInfo::REFRESH_PENDING, "whole", u""},
                                     {1, RefreshInfo::REFRESH_URI, RefreshInfo::REFRESH_PENDING, "", u""}};
    std::vector<Seen> seen;
    EXPECT_EQ(Restart(path, seen), 2u);
    EXPECT_EQ(seen, restored);
    {
        SourceInfoDB db(path);
        db.LockDB();
        db.Rollback();
        db.RestoreRefreshRequests(KEY);
        Ask(db, KEY, RefreshInfo::REFRESH_URI, "next");
        db.UnlockDB();
    }
    EXPECT_EQ(Restart(path, seen), 3u);
    std::vector<Seen> all = restored;
    all.push_back({2, RefreshInfo::REFRESH_URI, RefreshInfo::REFRESH_PENDING, "next", u""});
    EXPECT_EQ(seen, all);
}

} // namespace
} // namespace Tolvan
