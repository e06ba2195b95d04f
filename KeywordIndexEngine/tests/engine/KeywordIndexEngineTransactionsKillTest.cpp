// Crash safety of a slice's document transactions. A child process settles
// what the previous one left (DoRecovery in the direction the container
// would choose: forward when the last transaction had finished PreCommit,
// back otherwise), starts the slice, adds and deletes documents in a few
// transactions, flushes and stops. It is killed (SIGKILL) at every
// numbered step of the writer's PreCommit and Commit, of the recovery, of
// the reader's apply and of the stores' commits (each after a random
// number of passes), and at random moments. The parent then recovers,
// restarts and checks: every document of every committed transaction is
// found by the word only it holds and loads, every committed deletion
// holds, and nothing of an uncommitted transaction shows.

#include "SliceTransactionTestSupport.h"

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "../support/SlicePostings.h"

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/Term.h>

#include <Tolvan/IndexedDocument.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <optional>
#include <random>
#include <set>

namespace SliceTxTest {

using Tolvan::KeywordIndexEngine;
using Tolvan::Testing::KIECrashPoint;

std::atomic<KIECrashPoint> g_TxKillPoint{KIECrashPoint::COUNT};
std::atomic<std::int64_t> g_TxKillPasses{0};

void KillTransactionsAtPoint(KIECrashPoint point)
{
    if (point == g_TxKillPoint.load() && g_TxKillPasses.fetch_sub(1) == 0)
        Vorsk::Testing::KillSelf();
}

constexpr std::uint32_t DOCUMENTS_PER_TRANSACTION = 3;
constexpr std::uint32_t TRANSACTIONS_PER_CHILD = 3;
// The message a child sends once its recovery is done.
constexpr std::uint32_t RECOVERED = 0xFFFFFFFF;

// What transaction `t` does: adds its own documents (numbers are container
// ids) and deletes one live document chosen from `t`.
struct TxPlan {
    std::vector<std::uint32_t> add;
    std::vector<std::uint32_t> remove;
};

TxPlan MakeTxPlan(std::uint32_t t, const std::set<std::uint32_t>& live)
{
    TxPlan plan;
    for (std::uint32_t d = 1; d <= DOCUMENTS_PER_TRANSACTION; ++d)
        plan.add.push_back(t * DOCUMENTS_PER_TRANSACTION + d);
    if (!live.empty())
        plan.remove.push_back(*std::next(live.begin(), static_cast<std::ptrdiff_t>((t * 7) % live.size())));
    return plan;
}

void ApplyTxPlan(const TxPlan& plan, std::set<std::uint32_t>& live)
{
    for (std::uint32_t n : plan.add)
        live.insert(n);
    for (std::uint32_t n : plan.remove)
        live.erase(n);
}

class SliceTransactionKills : public testing::Test {
protected:
    SliceTransactionKills() : m_Config(SliceTxConfig(m_Scratch.File("slice")))
    {
        m_Config.SetEnableWordCorrectorLexicon(true);
        m_Config.SetEnableWildcards(true);
    }

    // One child killed at `point` after `passes` passes (or after `delay`
    // microseconds), then, with `check`, recovery and the checks.
    void Round(KIECrashPoint point, std::uint32_t passes, std::uint32_t delay, bool check)
    {
        const auto arm = [point, passes] {
            g_TxKillPoint = point;
            g_TxKillPasses = passes;
            Tolvan::Testing::SetKIECrashPointHook(&KillTransactionsAtPoint);
        };
        const std::uint32_t first = m_Next;
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            KeywordIndexEngine slice(m_Config, Tolvan::RankingEngineConfig());
            slice.AddSupportedCollection(1);
            slice.DoRecovery(m_Direction);
            std::set<std::uint32_t> live = m_Live;
            if (m_Direction && m_Pending)
                ApplyTxPlan(*m_Pending, live);
            Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, RECOVERED);
            slice.Start(false);
            for (std::uint32_t t = first; t < first + TRANSACTIONS_PER_CHILD; ++t) {
                const TxPlan plan = MakeTxPlan(t, live);
                for (std::uint32_t n : plan.add)
                    slice.AddDocument(SliceTxDocument(n), n);
                KeywordIndexEngine::DocumentDeletions deletions;
                for (std::uint32_t n : plan.remove)
                    deletions.emplace_back(n, 1);
                slice.DeleteDocuments(deletions);
                slice.PreCommit();
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, t);
                slice.Commit();
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, t);
                ApplyTxPlan(plan, live);
            }
            slice.Flush();
            slice.Stop(false);
        });
        ASSERT_FALSE(child.failed);
        m_Kills += child.killed ? 1 : 0;

        for (const Vorsk::Testing::ChildMessage& message : child.messages) {
            if (message.index == RECOVERED) {
                Settle();
            } else if (message.kind == Vorsk::Testing::CHILD_BEGIN) {
                m_Pending = MakeTxPlan(message.index, m_Live);
                m_Direction = true;
                m_Next = message.index + 1;
            } else {
                ApplyTxPlan(*m_Pending, m_Live);
                m_Pending.reset();
                m_Direction = false;
            }
        }
        if (check)
            Check();
    }

    // The recovery in m_Direction is done: a transaction left pre-committed
    // is now committed (forward) or gone (back).
    void Settle()
    {
        if (m_Direction && m_Pending)
            ApplyTxPlan(*m_Pending, m_Live);
        m_Pending.reset();
        m_Direction = false;
    }

    void Check()
    {
        KeywordIndexEngine slice(m_Config, Tolvan::RankingEngineConfig());
        slice.AddSupportedCollection(1);
        slice.DoRecovery(m_Direction);
        Settle();
        slice.Start(false);
        slice.Flush();
        slice.Stop(false);

        // The postings of each document's own word, read from the stopped
        // slice's files.
        const std::uint32_t last = m_Next * DOCUMENTS_PER_TRANSACTION + DOCUMENTS_PER_TRANSACTION;
        std::map<std::uint32_t, std::set<std::uint32_t>> posted = SliceTesting::ReadPostedDocuments(
            Tolvan::KeywordIndexEngineInternalConfig(m_Config), last + 1,
            [](std::uint32_t n) { return SliceTxWord(n); });

        slice.Start(true);
        for (std::uint32_t n = 1; n <= last; ++n) {
            SCOPED_TRACE(n);
            const std::string address = Platform::NarrowToUtf8(SliceTxAddress(n));
            const auto loaded = slice.LoadDocument(n, {}, false);
            std::uint32_t found = 0;
            for (std::uint32_t id : posted[n]) {
                const auto byWord = slice.LoadDocument(id, {}, true);
                found += byWord && byWord->GetURI() == address ? 1 : 0;
            }
            if (m_Live.contains(n)) {
                ASSERT_TRUE(loaded);
                EXPECT_EQ(loaded->GetURI(), address);
                EXPECT_EQ(found, 1u);
            } else {
                EXPECT_FALSE(loaded);
                EXPECT_EQ(found, 0u);
            }
        }
        EXPECT_EQ(slice.GetNumberOfDocuments(), m_Live.size());
        slice.Stop(false);
    }

    Vorsk::Testing::ScratchDirectory m_Scratch;
    Tolvan::KeywordIndexEngineConfig m_Config;
    // The model: documents of committed transactions not deleted since.
    std::set<std::uint32_t> m_Live;
    // The transaction the last child left pre-committed, if any, and the
    // direction its recovery takes.
    std::optional<TxPlan> m_Pending;
    bool m_Direction = false;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Kills = 0;
};

TEST_F(SliceTransactionKills, EveryCommittedTransactionSurvivesAKillAtAnyStep)
{
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 89)));
    const std::vector<KIECrashPoint> steps{
        KIECrashPoint::JOURNAL_BODY_FINISHED,    KIECrashPoint::JOURNAL_HEADER_WRITTEN,
        KIECrashPoint::JOURNAL_CLOSED,           KIECrashPoint::WRITER_BODY_WRITTEN,
        KIECrashPoint::WRITER_MAP_PRECOMMITTED,  KIECrashPoint::WRITER_JOURNAL_CLOSED,
        KIECrashPoint::WRITER_TRAILER_WRITTEN,   KIECrashPoint::WRITER_PRECOMMIT_RENAMED,
        KIECrashPoint::WRITER_MAP_COMMITTED,     KIECrashPoint::WRITER_COMMIT_RENAMED,
        KIECrashPoint::TERMS_WINDOW_FLUSHED,     KIECrashPoint::TERMS_END_WRITTEN,
        KIECrashPoint::TERMS_FILES_CUT,          KIECrashPoint::TERMS_RECORD_REPLAYED,
        KIECrashPoint::TERMS_LIST_STORED,        KIECrashPoint::TERMS_FILES_FLUSHED,
        KIECrashPoint::TERMS_JOURNAL_DELETED,    KIECrashPoint::DOCUMENTS_RECORDS_WRITTEN,
        KIECrashPoint::DOCUMENTS_LIST_WRITTEN,   KIECrashPoint::DOCUMENTS_FILES_CUT,
        KIECrashPoint::DOCUMENTS_RECORD_REPLAYED, KIECrashPoint::DOCUMENTS_LIST_STORED,
        KIECrashPoint::DOCUMENTS_FILES_FLUSHED,  KIECrashPoint::DOCUMENTS_JOURNAL_DELETED,
        KIECrashPoint::STORE_RECORD_APPLIED,     KIECrashPoint::STORE_FREE_LIST_SAVED,
        KIECrashPoint::STORE_FILES_FLUSHED,      KIECrashPoint::LEXICON_TREE_PRECOMMITTED,
        KIECrashPoint::LEXICON_TREE_COMMITTED,   KIECrashPoint::READER_RENAMED_APPLYING,
        KIECrashPoint::READER_STORES_BEGUN,      KIECrashPoint::READER_DOCUMENTS_APPLIED,
        KIECrashPoint::READER_SECTIONS_APPLIED,  KIECrashPoint::READER_STORES_PRECOMMITTED,
        KIECrashPoint::READER_RENAMED_APPLIED,   KIECrashPoint::READER_LEXICON_COMMITTED,
        KIECrashPoint::READER_LISTS_COMMITTED,   KIECrashPoint::READER_STORES_COMMITTED,
        KIECrashPoint::READER_ARCHIVED,          KIECrashPoint::INFO_TEMPORARY_WRITTEN,
        KIECrashPoint::INFO_RENAMED,             KIECrashPoint::INFO_COMMITTED,
    };
    for (const KIECrashPoint point : steps) {
        const std::uint32_t passes = random() % 6;
        SCOPED_TRACE(testing::Message() << "point " << static_cast<int>(point) << " after " << passes);
        Round(point, passes, 0, true);
    }
    // The recovery's own steps, over a transaction left pre-committed with
    // each direction: a first child stops after PreCommit (the commit
    // marker written or not), the next is killed while it recovers.
    for (const KIECrashPoint point : {KIECrashPoint::RECOVERY_TEMPORARY_DELETED, KIECrashPoint::RECOVERY_MAP_RESOLVED,
                                      KIECrashPoint::RECOVERY_FILES_RESOLVED})
        for (const KIECrashPoint leave : {KIECrashPoint::WRITER_PRECOMMIT_RENAMED, KIECrashPoint::WRITER_MAP_COMMITTED}) {
            SCOPED_TRACE(testing::Message() << "recovery point " << static_cast<int>(point) << " after "
                                            << static_cast<int>(leave));
            Round(leave, random() % TRANSACTIONS_PER_CHILD, 0, false);
            Round(point, 0, 0, true);
        }
    const std::uint32_t pointKills = m_Kills;
    EXPECT_GE(pointKills, steps.size() * 3 / 4);

    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 8, 80);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t delay = 1000 + random() % 80000;
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        Round(KIECrashPoint::COUNT, 0, delay, true);
    }
    Tolvan::Testing::SetKIECrashPointHook(nullptr);
    RecordProperty("kills", static_cast<int>(m_Kills));
    EXPECT_FALSE(m_Live.empty());
}

} // namespace SliceTxTest
