#pragma once
// The kill test of a store of document sets: a child runs transactions on
// the store and is killed (SIGKILL) at each step of PreCommit and Commit
// (after a random number of passes) and at random moments; the parent
// reopens the store, commits the transaction the child had prepared (else
// rolls back), checks the store against its model and goes on with one
// transaction of its own.
//
// The child tells the parent CHILD_BEGIN after each PreCommit and
// CHILD_END after each Commit, so a last CHILD_BEGIN means "prepared".

#include "../../src/files/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskSoak.h"

#include <gtest/gtest.h>

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <random>

namespace StoreKillTest {

using Tolvan::Testing::KIECrashPoint;

inline KIECrashPoint g_StoreKillPoint = KIECrashPoint::COUNT;
inline std::uint32_t g_StoreKillPasses = 0;

inline void KillStoreAtPoint(KIECrashPoint point)
{
    if (point == g_StoreKillPoint && g_StoreKillPasses-- == 0)
        Vorsk::Testing::KillSelf();
}

template <class Store>
struct StoreKillSteps {
    // Records transaction `index` in the open transaction of the store.
    std::function<void(Store&, std::uint32_t)> fill;
    // Applies transaction `index` to the model.
    std::function<void(std::uint32_t)> apply;
    // Compares the store with the model.
    std::function<void(const Store&)> check;
    // One committed transaction of the parent's (model included), given the
    // index of the next child transaction.
    std::function<void(Store&, std::uint32_t)> goOn;
};

template <class Store>
class StoreKillRounds {
public:
    StoreKillRounds(const Tolvan::KeywordIndexEngineInternalConfig& config, std::uint32_t transactionsPerChild,
                    StoreKillSteps<Store> steps)
        : m_Config(config), m_PerChild(transactionsPerChild), m_Steps(std::move(steps))
    {
    }

    // Every commit step `roundsPerPoint` times, then `randomRounds` kills
    // after random delays (under KYTO_SOAK=1, KYTO_KILL_ROUNDS or ten times
    // as many); seeded by KYTO_KILL_SEED.
    void Run(std::uint32_t seed, std::uint32_t roundsPerPoint, std::uint64_t randomRounds)
    {
        std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", seed)));
        std::uint32_t expectedKills = 0;
        for (KIECrashPoint point : {KIECrashPoint::JOURNAL_BODY_FINISHED, KIECrashPoint::JOURNAL_HEADER_WRITTEN,
                                    KIECrashPoint::JOURNAL_CLOSED, KIECrashPoint::STORE_RECORD_APPLIED,
                                    KIECrashPoint::STORE_FREE_LIST_SAVED, KIECrashPoint::STORE_FILES_FLUSHED}) {
            for (std::uint32_t round = 0; round < roundsPerPoint; ++round) {
                const std::uint32_t passes = random() % (point == KIECrashPoint::STORE_RECORD_APPLIED ? 40 : 10);
                SCOPED_TRACE(testing::Message() << static_cast<int>(point) << " after " << passes);
                Round(point, passes, 0);
                ++expectedKills;
            }
        }
        EXPECT_EQ(m_Kills, expectedKills);
        const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", randomRounds, 10 * randomRounds);
        for (std::uint64_t round = 0; round < rounds; ++round) {
            const std::uint32_t delay = 500 + random() % 30000;
            SCOPED_TRACE(testing::Message() << "delay " << delay);
            Round(KIECrashPoint::COUNT, 0, delay);
        }
    }

private:
    void Round(KIECrashPoint point, std::uint32_t passes, std::uint32_t delay)
    {
        static const std::atomic<bool> noStop{false};
        const auto arm = [point, passes] {
            g_StoreKillPoint = point;
            g_StoreKillPasses = passes;
            Tolvan::Testing::SetKIECrashPointHook(&KillStoreAtPoint);
        };
        const std::uint32_t first = m_Next;
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            Store store(m_Config, false);
            store.RecoveryDone();
            for (std::uint32_t index = first; index < first + m_PerChild; ++index) {
                store.BeginTransaction();
                m_Steps.fill(store, index);
                store.PreCommit(noStop);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
                store.Commit(noStop);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            }
        });
        ASSERT_FALSE(child.failed);
        m_Kills += child.killed ? 1 : 0;

        Store store(m_Config, false);
        store.RecoveryDone();
        bool prepared = false;
        for (const Vorsk::Testing::ChildMessage& message : child.messages) {
            prepared = message.kind == Vorsk::Testing::CHILD_BEGIN;
            if (prepared)
                m_Steps.apply(message.index);
            m_Next = message.index + 1;
        }
        if (prepared)
            store.Commit(noStop);
        else
            store.Rollback();
        m_Steps.check(store);
        m_Steps.goOn(store, m_Next);
    }

    const Tolvan::KeywordIndexEngineInternalConfig& m_Config;
    const std::uint32_t m_PerChild;
    StoreKillSteps<Store> m_Steps;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Kills = 0;
};

} // namespace StoreKillTest
