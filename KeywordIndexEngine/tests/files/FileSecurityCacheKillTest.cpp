// The security cache killed while it expands and commits: a child process
// refreshes groups and commits through Lock, PreCommit, Commit and Unlock,
// and dies by SIGKILL at each step or at a random moment. Recovery then
// commits when the child had decided to commit (its PreCommit returned and
// it said so), else rolls back, and both pair sets must hold the same
// pairs: those of the last expansion or those of the commit before it.
//
// KYTO_SOAK=1 runs ten times as many random kills, or n times as many
// with VORSK_SECURITY_CACHE_SOAK=<n>.

#include "../support/SecurityCacheTestSupport.h"

#include "VorskSoak.h"
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace Tolvan::SecurityCacheTesting {

namespace {

// Where the child kills itself; RANDOM: the parent kills it after a delay.
enum class KillPoint { WHILE_EXPANDING, EXPANDED, LOCKED, PRE_COMMITTED, COMMITTED, UNLOCKED, RANDOM };

// What the child tells the parent: the decision to commit.
constexpr char DECIDED = 'D';

const PairTexts& FirstModel()
{
    static const PairTexts model{{"S-1-22-2-100", "S-1-22-2-100"},  {"S-1-22-2-100", "S-1-22-1-1000"},
                                 {"S-1-22-2-100", "S-1-22-1-1001"}, {"S-1-22-2-100", "S-1-22-1-1002"},
                                 {"S-1-22-2-200", "S-1-22-2-200"},  {"S-1-22-2-200", "S-1-22-1-1001"},
                                 {"S-1-22-2-300", "S-1-22-2-300"}};
    return model;
}

// users loses bob, staff gains dave, empty is deleted, extra is new.
const char* const SECOND_GROUPS = "users:x:100:alice\nstaff:x:200:bob,dave\nextra:x:400:dave\n";

const PairTexts& SecondModel()
{
    static const PairTexts model{{"S-1-22-2-100", "S-1-22-2-100"},  {"S-1-22-2-100", "S-1-22-1-1000"},
                                 {"S-1-22-2-100", "S-1-22-1-1002"}, {"S-1-22-2-200", "S-1-22-2-200"},
                                 {"S-1-22-2-200", "S-1-22-1-1001"}, {"S-1-22-2-200", "S-1-22-1-1003"},
                                 {"S-1-22-2-400", "S-1-22-2-400"},  {"S-1-22-2-400", "S-1-22-1-1003"}};
    return model;
}

std::uint32_t SoakFactor()
{
    const std::uint64_t factor = Vorsk::Testing::SoakNumber("VORSK_SECURITY_CACHE_SOAK", 1, 10);
    return factor > 0 ? static_cast<std::uint32_t>(factor) : 1;
}

class SecurityCacheKillTest : public SecurityCacheTest {
protected:
    // The first expansion, committed, in this process.
    void FirstRound()
    {
        auto cache = Open();
        cache->AddNetworkIDs({LocalGroup(100), LocalGroup(200), LocalGroup(300)});
        Expand(*cache);
        CommitCache(*cache);
    }

    [[noreturn]] void Child(KillPoint point, int channel)
    {
        const auto stopHere = [point](KillPoint here) {
            if (point == here)
                ::kill(::getpid(), SIGKILL);
        };
        int code = 0;
        try {
            FileSecurityCache cache(config, false);
            cache.UpdateCache();
            cache.AddNetworkIDs({LocalGroup(400)});
            stopHere(KillPoint::WHILE_EXPANDING);
            if (!cache.WaitForExpansions(20000))
                ::_exit(4);
            stopHere(KillPoint::EXPANDED);
            cache.Lock();
            stopHere(KillPoint::LOCKED);
            cache.PreCommit();
            if (::write(channel, &DECIDED, 1) != 1)
                ::_exit(5);
            stopHere(KillPoint::PRE_COMMITTED);
            cache.Commit();
            stopHere(KillPoint::COMMITTED);
            cache.Unlock();
            stopHere(KillPoint::UNLOCKED);
        } catch (...) {
            code = 3;
        }
        ::_exit(code);
    }

    // Runs the child to its end or death and recovers; returns whether it
    // was killed.
    bool Scenario(KillPoint point, std::uint32_t delayMicroseconds)
    {
        FirstRound();
        WriteAccounts(DEFAULT_PASSWD, SECOND_GROUPS);
        ForgetAccounts();

        int channel[2];
        EXPECT_EQ(::pipe(channel), 0);
        const pid_t child = ::fork();
        EXPECT_GE(child, 0);
        if (child == 0) {
            ::close(channel[0]);
            Child(point, channel[1]);
        }
        ::close(channel[1]);
        if (point == KillPoint::RANDOM) {
            std::this_thread::sleep_for(std::chrono::microseconds(delayMicroseconds));
            ::kill(child, SIGKILL);
        }
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        char said = 0;
        const bool decided = ::read(channel[0], &said, 1) == 1 && said == DECIDED;
        ::close(channel[0]);
        const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
        EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "child status " << status;

        {
            auto cache = Open();
            cache->Lock();
            if (decided)
                cache->Commit();
            else
                cache->Rollback();
            cache->Unlock();
            EXPECT_TRUE(cache->WaitForExpansions(20000));
        }
        const StoredCache stored = ReadStoredCache(config.folder);
        EXPECT_EQ(stored.groupSet, stored.memberSet);
        EXPECT_EQ(stored.groupSet, decided ? SecondModel() : FirstModel());
        EXPECT_TRUE(stored.queue.empty());
        ++(decided ? m_Committed : m_RolledBack);
        return killed;
    }

    std::uint32_t m_Committed = 0;
    std::uint32_t m_RolledBack = 0;
};

class SecurityCacheKillAtStepTest : public SecurityCacheKillTest, public ::testing::WithParamInterface<KillPoint> {};

TEST_P(SecurityCacheKillAtStepTest, RecoveryLeavesEqualSetsOfOneCommit)
{
    EXPECT_EQ(Scenario(GetParam(), 0), true);
}

INSTANTIATE_TEST_SUITE_P(Steps, SecurityCacheKillAtStepTest,
                         ::testing::Values(KillPoint::WHILE_EXPANDING, KillPoint::EXPANDED, KillPoint::LOCKED,
                                           KillPoint::PRE_COMMITTED, KillPoint::COMMITTED, KillPoint::UNLOCKED));

TEST_F(SecurityCacheKillTest, RandomMomentsLeaveEqualSetsOfOneCommit)
{
    std::mt19937 random(20261217);
    std::uniform_int_distribution<std::uint32_t> delay(0, 30000);
    const std::uint32_t runs = 6 * SoakFactor();
    for (std::uint32_t run = 0; run < runs; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        // Each run starts from a new folder's first round.
        Vorsk::Testing::ScratchDirectory files;
        config.folder = files.Path();
        WriteAccounts(DEFAULT_PASSWD, DEFAULT_GROUP);
        ForgetAccounts();
        Scenario(KillPoint::RANDOM, delay(random));
        config.folder = m_Files.Path();
        if (HasFailure())
            break;
    }
    RecordProperty("committed", static_cast<int>(m_Committed));
    RecordProperty("rolledBack", static_cast<int>(m_RolledBack));
}

} // namespace

} // namespace Tolvan::SecurityCacheTesting
