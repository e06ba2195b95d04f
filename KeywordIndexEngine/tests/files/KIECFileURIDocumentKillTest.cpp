// A child drives the URI store as the container does (additions, deletions
// and re-additions, updates, commits and the odd rollback) and is killed
// with SIGKILL at each step of the transaction protocol and at random
// moments. The parent recovers as the container would, from a commit
// sentinel, and finds exactly the last committed state: records, flags,
// extended information, free space and a counter that never hands an id
// out twice.

#include <KeywordIndexEngine/KIECFileURIDocument.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <Platform/Utf8.h>
#include <VorskFile/VorskDurableRename.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

using Tolvan::KIECFileURIDocument;
using Tolvan::Testing::KIECrashPoint;

const Tolvan::SourceKey URI_KILL_SOURCE(4, 5, 6);
constexpr std::uint32_t URI_KILL_TRANSACTIONS = 14;
constexpr std::uint32_t URI_KILL_ADDS = 12;

// COUNT stands for no point at all: the hook then matches no step and only the delay can end the
// child.
KIECrashPoint g_URIKillPoint = KIECrashPoint::COUNT;
std::uint32_t g_URIKillCountdown = 0;

void KillURIStoreAtPoint(KIECrashPoint point)
{
    // The countdown moves only when the point matches, since && stops early otherwise. With 2, the
    // first two occurrences pass and the third kills.
    if (point == g_URIKillPoint && g_URIKillCountdown-- == 0)
        Vorsk::Testing::KillSelf();
}

// What the store should hold of one address.
struct URIKillRecord {
    bool indexed = true;
    bool fixed = false;
    std::string etag;
    // Holds the number of the last transaction that updated the record, or 0 if none did.
    std::uint16_t deleteCount = 0;
    bool operator==(const URIKillRecord&) const = default;
};
using URIKillModel = std::map<std::u16string, URIKillRecord>;

// Transaction 3, entry 7 gives "d/3/7". The address follows from the numbers alone, so later
// transactions and the parent can name it again.
std::u16string URIKillAddress(std::uint32_t transaction, std::uint32_t j)
{
    return Platform::WidenUtf8("d/" + std::to_string(transaction) + "/" + std::to_string(j));
}

// Transactions that end in a rollback instead of a commit.
bool URIKillRolledBack(std::uint32_t transaction)
{
    // Of the 14 transactions, 3, 8 and 13 are rolled back.
    return transaction % 5 == 3;
}

// Runs transaction `t` on the store (when given) and on the model.
void URIKillTransaction(std::uint32_t t, KIECFileURIDocument* store, URIKillModel& model)
{
    // Store and model go through the same steps, so any change to one has to be made to the other.
    // Deletions hit the transaction before, updates the one before that, and additions come last.
    KIECFileURIDocument::DeletedList deleted;
    if (t >= 1) {
        // Entries 0, 3, 6 and 9 go. If the transaction before was rolled back, none of them exist,
        // and erasing from the model does nothing.
        for (std::uint32_t j = 0; j < URI_KILL_ADDS; j += 3) {
            const std::u16string address = URIKillAddress(t - 1, j);
            if (store != nullptr)
                store->DeleteURIs(address, URI_KILL_SOURCE, true, false, deleted, true);
            model.erase(address);
        }
    }
    if (t >= 2) {
        for (std::uint32_t j = 1; j < URI_KILL_ADDS; j += 2) {
            const std::u16string address = URIKillAddress(t - 2, j);
            if (store != nullptr)
                store->UpdateDocumentInformation(address, URI_KILL_SOURCE, static_cast<std::uint16_t>(t),
                                                 Vorsk::DateTime(5));
            // Entries 3 and 9 are normally gone by now, deleted by the transaction in between, so
            // the model must not create them anew. If that one was rolled back, as 3 was before 4,
            // they still exist and are updated.
            const auto found = model.find(address);
            if (found != model.end())
                found->second.deleteCount = static_cast<std::uint16_t>(t);
        }
    }
    for (std::uint32_t j = 0; j < URI_KILL_ADDS; ++j) {
        const std::u16string address = URIKillAddress(t, j);
        URIKillRecord record;
        // Entries 4 and 9 are fixed results and not indexed; the other ten are indexed.
        record.indexed = j % 5 != 4;
        record.fixed = j % 5 == 4;
        // The padding grows from 0 to 440 characters, so the records differ in size and leave free
        // blocks of different sizes when deleted.
        record.etag = std::to_string(t) + "-" + std::to_string(j) + std::string(j * 40, 'x');
        if (store != nullptr) {
            Tolvan::DocumentPtr document(new Tolvan::Document(true));
            document->URI(address);
            document->ETag(record.etag);
            document->IsFixedResult(record.fixed);
            std::uint32_t id;
            store->AddURI(address, URI_KILL_SOURCE, Tolvan::DocumentConstPtr(document), id, record.indexed);
        }
        model[address] = record;
    }
}

// Rebuilds the expected state from a transaction number alone, so the child has to pass on nothing
// else. For 4 it replays 0, 1, 2 and 4; for -1, nothing committed yet, the loop does not run and
// the model is empty.
URIKillModel URIKillModelAfter(std::int64_t last)
{
    URIKillModel model;
    for (std::int64_t t = 0; t <= last; ++t) {
        if (!URIKillRolledBack(static_cast<std::uint32_t>(t)))
            URIKillTransaction(static_cast<std::uint32_t>(t), nullptr, model);
    }
    return model;
}

std::int64_t URIKillReadNumber(const std::string& path)
{
    std::ifstream in(path);
    // From a missing or empty file the read fails before it touches the value, which stays -1.
    std::int64_t value = -1;
    in >> value;
    return value;
}

void URIKillWriteNumber(const std::string& path, std::int64_t value)
{
    {
        // The number goes to a side file first, so a kill during the write leaves the old number
        // in place. The inner scope closes the stream, and so flushes it, before the rename.
        std::ofstream out(path + ".tmp");
        out << value;
    }
    VorskFile::DurableRename(path + ".tmp", path);
}

// Round makes a folder, runs Work in a child until it is killed or ends, and then runs Check on
// the same folder in the parent. The files left in that folder are what the two processes share
// about the committed state.
class URIStoreKill : public testing::Test {
protected:
    // A fresh folder for each round.
    void NewFolder()
    {
        m_Folder = std::make_unique<Vorsk::Testing::ScratchDirectory>();
        // The configuration must follow the folder, or the store would open the files of the round
        // before.
        m_Config.SetConfigPath(Platform::WidenUtf8(m_Folder->Path()));
        m_Config.SetIndexFilesPath(Platform::WidenUtf8(m_Folder->Path()));
    }

    // The child: every transaction clears the sentinel, runs, pre-commits,
    // writes the sentinel (the commit decision) and commits, then records
    // the transaction as the last one committed.
    void Work(int descriptor)
    {
        KIECFileURIDocument store(m_Config, false);
        Recover(store);
        URIKillModel ignored;
        for (std::uint32_t t = 0; t < URI_KILL_TRANSACTIONS; ++t) {
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, t);
            // A sentinel left from the transaction before would make recovery commit this one even
            // if it was killed before its pre-commit was complete. It therefore has to be gone,
            // and the removal synced, before BeginTransaction.
            std::filesystem::remove(Sentinel());
            VorskFile::SyncFolderOf(Sentinel());
            store.BeginTransaction();
            URIKillTransaction(t, &store, ignored);
            if (URIKillRolledBack(t)) {
                store.Rollback();
                store.RecoveryDone();
                continue;
            }
            store.PreCommit();
            // From here on recovery commits instead of rolling back, so PreCommit must have
            // finished first.
            URIKillWriteNumber(Sentinel(), t);
            store.Commit();
            // Written after the commit and before the next round of the loop removes the sentinel,
            // so at each moment after the first commit decision one of the two files names the
            // last one.
            URIKillWriteNumber(m_Folder->File("last"), t);
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, t);
        }
    }

    // The container's start: Commit when the sentinel exists, else
    // Rollback; then RecoveryDone.
    void Recover(KIECFileURIDocument& store)
    {
        if (std::filesystem::exists(Sentinel()))
            store.Commit();
        else
            store.Rollback();
        store.RecoveryDone();
    }

    std::int64_t LastCommitted() const
    {
        // The sentinel wins because it can be ahead: killed during the commit of 5, the child
        // leaves sentinel 5 and last 4. Killed before that sentinel is written, it leaves only
        // last 4, and 5 is to be rolled back.
        const std::int64_t sentinel = URIKillReadNumber(Sentinel());
        return sentinel >= 0 ? sentinel : URIKillReadNumber(m_Folder->File("last"));
    }

    void Check()
    {
        const std::int64_t last = LastCommitted();
        const URIKillModel model = URIKillModelAfter(last);
        if (std::getenv("KYTO_KILL_VERBOSE") != nullptr)
            std::printf("recovering after transaction %lld: %zu records\n", static_cast<long long>(last), model.size());
        KIECFileURIDocument store(m_Config, false);
        Recover(store);
        // The count includes fixed results that are not indexed, as the model's size does.
        EXPECT_EQ(store.GetNumberOfDocumentsInIndex(), model.size()) << "after transaction " << last;
        std::set<std::uint32_t> ids;
        for (const auto& [address, record] : model) {
            std::uint32_t id;
            const auto [indexed, fixed] = store.DocumentIsIndexed(address, URI_KILL_SOURCE, id);
            EXPECT_EQ(indexed, record.indexed) << Platform::NarrowToUtf8(address);
            EXPECT_EQ(fixed, record.fixed) << Platform::NarrowToUtf8(address);
            if (!indexed)
                continue;
            // Collects the ids of the surviving indexed records; the new ids are checked against
            // the same set further down.
            EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
            Tolvan::DocumentInformation information;
            ASSERT_TRUE(store.GetDocumentInformation(address, URI_KILL_SOURCE, false, information));
            EXPECT_EQ(information.GetETag(), record.etag) << Platform::NarrowToUtf8(address);
            EXPECT_EQ(information.GetDeleteCount(), record.deleteCount) << Platform::NarrowToUtf8(address);
        }
        // New blocks go to free space only: every old block reads back
        // after a transaction of additions, and new ids are new.
        store.BeginTransaction();
        URIKillModel more;
        // Number 1000 lies far beyond the child's transactions, so its additions are new
        // addresses, and its deletions and updates aim at 999 and 998, which do not exist. The
        // surviving records stay as they were.
        URIKillTransaction(1000, &store, more);
        store.PreCommit();
        store.Commit();
        for (const auto& [address, record] : more) {
            std::uint32_t id;
            if (store.DocumentIsIndexed(address, URI_KILL_SOURCE, id).first) {
                EXPECT_TRUE(ids.insert(id).second) << "new id " << id << " taken before";
            }
        }
        for (const auto& [address, record] : model) {
            Tolvan::DocumentInformation information;
            if (record.indexed && store.GetDocumentInformation(address, URI_KILL_SOURCE, false, information)) {
                EXPECT_EQ(information.GetETag(), record.etag);
            }
        }
    }

    void Round(KIECrashPoint point, std::uint32_t countdown, std::uint32_t delay)
    {
        NewFolder();
        // The hook must be set in the child alone: Check takes the store through the same steps in
        // this process and would be killed by it.
        const auto arm = [point, countdown] {
            g_URIKillPoint = point;
            g_URIKillCountdown = countdown;
            Tolvan::Testing::SetKIECrashPointHook(&KillURIStoreAtPoint);
        };
        const Vorsk::Testing::ChildOutcome child =
            Vorsk::Testing::RunChild(arm, delay, [this](int descriptor) { Work(descriptor); });
        ASSERT_FALSE(child.failed);
        // A chosen step has to be reached, so a child that ends by itself is an error there. With
        // a random delay it may finish first, and that is accepted.
        if (point != KIECrashPoint::COUNT) {
            EXPECT_TRUE(child.killed) << static_cast<int>(point);
        }
        m_Kills += child.killed ? 1 : 0;
        Check();
    }

    std::string Sentinel() const { return m_Folder->File("commit.sentinel"); }

    // Empty until NewFolder has run, so Sentinel, Work and Check may be called only after it.
    std::unique_ptr<Vorsk::Testing::ScratchDirectory> m_Folder;
    Tolvan::KeywordIndexEngineContainerConfig m_Config;
    std::uint32_t m_Kills = 0;
};

TEST_F(URIStoreKill, EveryStepAndRandomMomentsRecoverTheLastCommit)
{
    // Each point at its 3rd occurrence in the run (a rollback's at its
    // first), each round in a fresh folder.
    for (KIECrashPoint point :
         {KIECrashPoint::URI_STORE_BEGUN, KIECrashPoint::URI_STORE_TREE_PRECOMMITTED,
          KIECrashPoint::JOURNAL_BODY_FINISHED, KIECrashPoint::JOURNAL_HEADER_WRITTEN,
          KIECrashPoint::URI_STORE_PRECOMMITTED, KIECrashPoint::URI_STORE_REPLAYED,
          KIECrashPoint::URI_STORE_FREE_LIST_SAVED, KIECrashPoint::URI_STORE_LOG_DELETED,
          KIECrashPoint::URI_STORE_ROLLED_BACK}) {
        SCOPED_TRACE(static_cast<int>(point));
        Round(point, point == KIECrashPoint::URI_STORE_ROLLED_BACK ? 0 : 2, 0);
        // A failed ASSERT leaves only the function it stands in, so the test has to stop itself
        // here.
        if (HasFatalFailure())
            return;
    }
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 11)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 60);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        // Gives a delay from 2000 to 501999.
        const std::uint32_t delay = 2000 + random() % 500000;
        SCOPED_TRACE(delay);
        Round(KIECrashPoint::COUNT, 0, delay);
        if (HasFatalFailure())
            return;
    }
    // The nine chosen steps must each have killed a child; random rounds can only add to that.
    EXPECT_GE(m_Kills, 9u);
}

// Killed at random while compacting, a store's live files are untouched
// and it reopens and answers as before; only the compaction folder is
// affected.
TEST(URIStoreShrinkKill, LiveFilesSurviveAKilledCompaction)
{
    const Vorsk::Testing::ScratchDirectory folder;
    Tolvan::KeywordIndexEngineContainerConfig config;
    config.SetConfigPath(Platform::WidenUtf8(folder.Path()));
    config.SetIndexFilesPath(Platform::WidenUtf8(folder.Path()));
    URIKillModel model;
    {
        KIECFileURIDocument store(config, false);
        store.RecoveryDone();
        // All 40 transactions are committed here, including those that the other test rolls back,
        // so the model is filled along with the store and not by URIKillModelAfter.
        for (std::uint32_t t = 0; t < 40; ++t) {
            store.BeginTransaction();
            URIKillTransaction(t, &store, model);
            store.PreCommit();
            store.Commit();
        }
    }
    // Read after the inner scope has destroyed the store. The same bytes serve all rounds, so a
    // change made by reopening the store in one round would show up in the next.
    std::map<std::string, std::string> live;
    for (const char* suffix : {".uri", ".info", ".pty"})
        live[suffix] = Vorsk::Testing::ReadFile(folder.File(std::string("KIECURI-DocInfo") + suffix));

    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 13)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 6, 60);
    std::uint32_t kills = 0;
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t delay = 1000 + random() % 60000;
        SCOPED_TRACE(delay);
        // A folder for each round, so that what a killed compaction left behind does not meet the
        // next one.
        const std::string target = folder.File("shrink" + std::to_string(round));
        std::filesystem::create_directory(target);
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild([] {}, delay, [&](int) {
            KIECFileURIDocument store(config, false);
            store.Commit();
            store.RecoveryDone();
            // Repeated so that the child is likely to be still compacting when the delay, 1000 to
            // 60999, runs out.
            for (int i = 0; i < 50; ++i) {
                KIECFileURIDocument::IdPairs pairs;
                const std::atomic<bool> cancel{false};
                store.Shrink(target, pairs, cancel, {}, 0.2);
            }
        });
        ASSERT_FALSE(child.failed);
        kills += child.killed ? 1 : 0;
        // Compared before the parent opens the store, so that a difference can only come from the
        // child or from an earlier round.
        for (const auto& [suffix, bytes] : live)
            EXPECT_EQ(Vorsk::Testing::ReadFile(folder.File(std::string("KIECURI-DocInfo") + suffix)), bytes) << suffix;
        KIECFileURIDocument store(config, false);
        store.Rollback();
        store.RecoveryDone();
        EXPECT_EQ(store.GetNumberOfDocumentsInIndex(), model.size());
        for (const auto& [address, record] : model) {
            Tolvan::DocumentInformation information;
            if (record.indexed) {
                ASSERT_TRUE(store.GetDocumentInformation(address, URI_KILL_SOURCE, false, information));
                EXPECT_EQ(information.GetETag(), record.etag);
            }
        }
    }
    // Without a single kill the rounds would show nothing about an interrupted compaction.
    EXPECT_GE(kills, 1u);
}

} // namespace
