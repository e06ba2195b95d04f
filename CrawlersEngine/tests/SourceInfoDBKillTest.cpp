// The source-information database killed (SIGKILL) at every numbered step of
// its trees' commit and at random moments. A child adds sources and refresh
// records and updates them with custom data of random sizes up to the
// record limit, committing in a loop: it saves the state it is about to
// commit, pre-commits, writes the commit's number to a marker file, commits
// and reports the commit. After each kill the parent reopens the database,
// settles a prepared commit in the marker's direction (commit when the
// marker names the transaction the child was in, else roll back), and
// checks that both maps equal the state of that commit, or of the last one
// that returned.
//
// CI runs one pass over the crash points and a few random kills; under
// KYTO_SOAK=1 KYTO_KILL_ROUNDS passes (default 20).

#include "SourceInfoDBTestSupport.h"

#include <CrawlersEngine/CrawlersEngine.h>
#include <CrawlersEngine/SourceInfoDB.h>

#include "CrawlersEngineFakes.h"
#include "InformationSourceTestSupport.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"
#include "../../VorskBTree/src/VorskBTreeCrashPoints.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskSafeReplace.h>
#include <Tolvan/CommitWrapper.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace Tolvan {
namespace {

using VorskBTree::Testing::CrashPoint;

constexpr std::uint32_t TRANSACTIONS_PER_CHILD = 4;

CrashPoint g_Target = CrashPoint::COUNT;
std::uint32_t g_Occurrence = 0;
std::uint32_t g_Seen = 0;

void KillAtTarget(CrashPoint point)
{
    if (point == g_Target && ++g_Seen == g_Occurrence)
        Vorsk::Testing::KillSelf();
}

void Save(const std::string& name, const std::string& bytes)
{
    if (VorskFile::SafeReplace::Replace(name, bytes).Failed())
        throw std::runtime_error("cannot write " + name);
}

std::string StateBytes(const Testing::SourceInfoDBContent& content)
{
    return Testing::StreamedBytes(content);
}

Testing::SourceInfoDBContent ReadState(const std::string& name)
{
    Vorsk::ByteStreamBuf in(Vorsk::Testing::ReadFile(name));
    Vorsk::BinaryStream stream(in);
    Testing::SourceInfoDBContent content;
    stream >> content;
    return content;
}

std::string StateFile(const std::string& folder, std::uint32_t index)
{
    return folder + "/state-" + std::to_string(index);
}

// One transaction of random changes.
void Change(SourceInfoDB& db, std::mt19937& random)
{
    const auto pick = [&random](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
    const std::uint32_t operations = 1 + pick(8);
    for (std::uint32_t i = 0; i < operations; ++i) {
        const SourceKey key(1, static_cast<std::uint16_t>(pick(2)), static_cast<std::uint16_t>(pick(3)));
        const auto source = db.CreateSourceInfo(key);
        switch (pick(6)) {
        case 0:
        case 1: {
            RefreshInfo info;
            info.SetRefreshType(RefreshInfo::REFRESH_SOURCE);
            info.SetLastRefreshedDocument(u"file:///srv/share/" + std::u16string(pick(40), u'd'));
            source->AddRefreshInfoRecord(info);
            break;
        }
        case 2:
        case 3: {
            SourceInfoDB::RefreshInfoRecords records;
            source->GetRefreshInfoRecords(records);
            if (records.empty())
                break;
            const auto& record = records[pick(static_cast<std::uint32_t>(records.size()))];
            record->SetStatus(static_cast<RefreshInfo::RefreshStatus>(pick(6)));
            record->AddEvent(CommandEventInfo{CommandEventInfo::EVENT_STARTED, Vorsk::DateTime(static_cast<std::int32_t>(1000 + pick(1000)))});
            Vorsk::ByteStreamBuf custom(std::string(pick(13100), static_cast<char>('a' + pick(26))));
            record->SetCustomData(custom);
            record->Update(pick(2) == 0);
            break;
        }
        case 4: {
            source->IsLiveIndexingEnabled(pick(2) == 0);
            Vorsk::ByteStreamBuf custom(std::string(pick(13100), 's'));
            source->SetCustomData(custom);
            source->Update(true);
            break;
        }
        default:
            if (pick(3) == 0)
                db.RemoveSourceInfo(key);
            else if (source->HasRefreshInfoRecord())
                source->RemoveRefreshInfoRecord(source->GetFirstRefreshInfoRecord()->ID());
            break;
        }
    }
}

class SourceInfoDBKillTest : public ::testing::Test {
protected:
    // One pass over the commit steps, then random kills.
    void KillEverywhere();

    // Runs one child from transaction `m_Next` on; checks the database it leaves.
    void Round(CrashPoint point, std::uint32_t occurrence, std::uint32_t delay, std::uint32_t seed)
    {
        const std::string folder = m_Folder.Path();
        const std::string path = folder + "/db/";
        const std::string marker = folder + "/marker";
        const std::uint32_t first = m_Next;
        const auto arm = [point, occurrence] {
            if (point == CrashPoint::COUNT)
                return;
            g_Target = point;
            g_Occurrence = occurrence;
            g_Seen = 0;
            VorskBTree::Testing::SetCrashPointHook(&KillAtTarget);
        };
        const Vorsk::Testing::ChildOutcome outcome = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            std::mt19937 random(seed);
            const auto transaction = [&](std::uint32_t index, const std::function<void()>& change,
                                         SourceInfoDB& db, const std::function<void()>& lock,
                                         const std::function<void()>& preCommit, const std::function<void()>& commit,
                                         const std::function<void()>& unlock) {
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
                change();
                lock();
                Save(StateFile(folder, index), StateBytes(Testing::ContentOf(db)));
                preCommit();
                Save(marker, std::to_string(index));
                commit();
                unlock();
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            };
            const auto nothing = [] {};
            if (!m_ThroughEngine) {
                SourceInfoDB db(path);
                for (std::uint32_t index = first; index < first + TRANSACTIONS_PER_CHILD; ++index)
                    transaction(index, [&] { Change(db, random); }, db, nothing, [&db] { db.PreCommit(); },
                                [&db] { db.Commit(); }, nothing);
                return;
            }
            // The engine as the index's commit participant, through the
            // container's adapter, its crawlers storing refresh records.
            const auto engine = MakeEngine(path);
            CommitWrapperT<CrawlersEngine> participant(engine.get());
            for (std::uint32_t index = first; index < first + TRANSACTIONS_PER_CHILD; ++index)
                transaction(
                    index, [&] { ChangeThroughEngine(*engine, random); }, engine->GetSourceInfoDB(),
                    [&participant] { participant.Lock(); },
                    [&participant] { participant.PreCommit(ProcessedDocumentSet()); },
                    [&participant] { participant.Commit(); }, [&participant] { participant.Unlock(); });
        });
        ASSERT_FALSE(outcome.failed) << "child failed at seed " << seed;
        m_Killed += outcome.killed ? 1 : 0;
        Vorsk::Testing::WaitForReleasedFiles(folder);

        std::uint32_t lastBegun = m_Next - 1;
        std::uint32_t lastEnded = m_LastCommitted;
        bool anyEnded = m_AnyCommitted;
        for (const Vorsk::Testing::ChildMessage& message : outcome.messages) {
            if (message.kind == Vorsk::Testing::CHILD_BEGIN) {
                lastBegun = message.index;
                m_Next = message.index + 1;
            } else {
                lastEnded = message.index;
                anyEnded = true;
            }
        }
        VorskFile::SafeReplace::Promote(marker);
        const std::string markerText = Vorsk::Testing::ReadFile(marker);
        const bool decided = !markerText.empty() && std::stoul(markerText) == lastBegun && m_Next > first;

        // Recovery commits or rolls back the participant: the engine, or the
        // database alone.
        std::unique_ptr<CrawlersEngine> engine;
        std::unique_ptr<SourceInfoDB> alone;
        if (m_ThroughEngine)
            engine = MakeEngine(path);
        else
            alone = std::make_unique<SourceInfoDB>(path);
        SourceInfoDB& db = engine ? engine->GetSourceInfoDB() : *alone;
        Testing::SourceInfoDBContent expected;
        if (decided) {
            if (engine)
                engine->Commit();
            else
                db.Commit();
            m_Decided += lastEnded != lastBegun ? 1 : 0;
            expected = ReadState(StateFile(folder, lastBegun));
            m_LastCommitted = lastBegun;
            m_AnyCommitted = true;
        } else {
            if (engine)
                engine->Rollback();
            else
                db.Rollback();
            if (anyEnded)
                expected = ReadState(StateFile(folder, lastEnded));
            m_LastCommitted = lastEnded;
            m_AnyCommitted = anyEnded;
        }
        EXPECT_EQ(Testing::ContentOf(db), expected)
            << "point " << static_cast<int>(point) << " occurrence " << occurrence << " delay " << delay << " seed "
            << seed << (decided ? " (committed on restart)" : " (rolled back on restart)");
        EXPECT_EQ(Vorsk::Testing::ReadFile(path + "SourceInfo.vs"), "3");
    }

    // An engine over fake crawlers and a fake dispatcher.
    std::unique_ptr<CrawlersEngine> MakeEngine(const std::string& path)
    {
        CrawlersEngineConfig config(path);
        for (const std::string& id : {std::string(CrawlersFactoryCallInterface::FILE_CRAWLER)}) {
            Vorsk::ByteStreamBuf bytes(std::string("settings"));
            Vorsk::BinaryStream stream(bytes);
            config.AddCrawlerConfig(id, stream);
        }
        return std::make_unique<CrawlersEngine>(
            Vorsk::RefCount<CrawlersFactoryCallInterface>(new Testing::FakeFactory(
                {CrawlersFactoryCallInterface::FILE_CRAWLER}, {CrawlersFactoryCallInterface::FILE_CRAWLER}, m_Journal)),
            config, Vorsk::RefCount<CommandDispatcherCallInterface>(new Testing::FakeDispatcher(m_Journal)),
            CrawlersEngine::LogPtr(), CrawlersEngine::LogPtr());
    }

    // Sources added and removed through the engine; their records changed
    // as a crawler changes them, under the database lock.
    void ChangeThroughEngine(CrawlersEngine& engine, std::mt19937& random)
    {
        const auto pick = [&random](std::uint32_t count) { return static_cast<std::uint32_t>(random() % count); };
        for (std::uint32_t i = 0, operations = 1 + pick(6); i < operations; ++i) {
            const SourceKey key(1, static_cast<std::uint16_t>(pick(2)), static_cast<std::uint16_t>(pick(3)));
            const auto routed = m_Sources.find(key);
            if (routed == m_Sources.end()) {
                const InformationSourcePtr source(new Testing::TestSource({u"file:///srv"}, "FILECRAWLER2.0", key));
                engine.AddSource(source);
                m_Sources.emplace(key, source);
                continue;
            }
            if (pick(5) == 0) {
                engine.RemoveSource(key);
                m_Sources.erase(routed);
                continue;
            }
            const SourceInfoDB::SourceInfoRecordPtr& record = routed->second->GetSourceInfo();
            record->LockDB();
            const auto refresh = record->AddRefreshInfoRecord(RefreshInfo());
            refresh->SetStatus(RefreshInfo::REFRESH_RUNNING);
            Vorsk::ByteStreamBuf custom(std::string(pick(13100), 'c'));
            refresh->SetCustomData(custom);
            refresh->Update(true);
            record->UnlockDB();
        }
    }

    bool m_ThroughEngine = false;
    std::map<SourceKey, InformationSourcePtr> m_Sources;
    Testing::Journal m_Journal;
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::uint32_t m_Next = 1;
    std::uint32_t m_LastCommitted = 0;
    bool m_AnyCommitted = false;
    // Children killed, and kills between the marker and the commit's return.
    std::uint32_t m_Killed = 0;
    std::uint32_t m_Decided = 0;
};

void SourceInfoDBKillTest::KillEverywhere()
{
    ASSERT_EQ(::mkdir((m_Folder.Path() + "/db").c_str(), 0700), 0);
    const std::vector<CrashPoint> points = {
        CrashPoint::PRE_COMMIT_CLEARED, CrashPoint::PRE_COMMIT_1,  CrashPoint::PRE_COMMIT_2,
        CrashPoint::PRE_COMMIT_3,       CrashPoint::PRE_COMMIT_4,  CrashPoint::PRE_COMMIT_5,
        CrashPoint::PRE_COMMIT_6,       CrashPoint::PRE_COMMIT_7,  CrashPoint::PRE_COMMIT_8,
        CrashPoint::PRE_COMMIT_9,       CrashPoint::PRE_COMMIT_10, CrashPoint::PRE_COMMIT_11,
        CrashPoint::COMMIT_1,           CrashPoint::COMMIT_2,      CrashPoint::COMMIT_3,
        CrashPoint::COMMIT_4,           CrashPoint::COMMIT_5,      CrashPoint::APPLY_ENTRY,
        CrashPoint::APPLY_INDEX_WRITTEN, CrashPoint::APPLY_HEADER, CrashPoint::INDEX_BLOCK_OFFSET,
        CrashPoint::INDEX_BLOCK_COUNT,  CrashPoint::FILE_GROWN,
    };
    const std::uint64_t passes = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 1, 20);
    std::mt19937 random(20261218);
    for (std::uint64_t pass = 0; pass < passes; ++pass) {
        for (const CrashPoint point : points) {
            // Odd occurrences fall in the refresh tree's step, even ones in the source tree's.
            const std::uint32_t occurrence = 1 + static_cast<std::uint32_t>(random() % 6);
            Round(point, occurrence, 0, static_cast<std::uint32_t>(random()));
            if (HasFailure())
                return;
        }
        for (int kill = 0; kill < 6; ++kill) {
            Round(CrashPoint::COUNT, 0, 1000 + static_cast<std::uint32_t>(random() % 60000),
                  static_cast<std::uint32_t>(random()));
            if (HasFailure())
                return;
        }
    }
    // Every commit step is reached: the children die, and some after their marker.
    EXPECT_GE(m_Killed, points.size() * passes / 2);
    EXPECT_GT(m_Decided, 0u);
    std::printf("%u rounds: %u children killed, %u commits settled forward on restart\n",
                static_cast<unsigned>(passes * (points.size() + 6)), m_Killed, m_Decided);
}

TEST_F(SourceInfoDBKillTest, EveryCommitStepAndRandomMomentsLeaveTheLastCommit)
{
    KillEverywhere();
}

// The crawlers engine as the commit participant: a child adds and removes
// sources through it and stores refresh records, the engine committed as
// the index container commits its participants; after each kill the
// engine's Commit or Rollback settles the database in the marker's
// direction.
TEST_F(SourceInfoDBKillTest, EngineCommitKilledAnywhereLeavesTheLastCommit)
{
    m_ThroughEngine = true;
    KillEverywhere();
}

} // namespace
} // namespace Tolvan
