// A child applies random rights to the security lists and is killed
// (SIGKILL) at each step of PreCommit and Commit and at random moments.
// Reopening the store and committing a prepared transaction (else rolling
// back) gives the rights of the transactions that committed.

#include "DocumentListsTestSupport.h"

#include <KeywordIndexEngine/FileSecurity.h>

#include "../src/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using namespace DocumentListsTest;
using Tolvan::FileSecurity;
using Tolvan::Testing::KIECrashPoint;

// With one to three identities allowed per document, twenty are soon all in use, yet in the first
// rounds some are still unknown to the store, which the check covers too.
constexpr std::uint16_t KILL_IDENTITIES = 20;

// Read by the hook, which as a plain function has no other way to learn the chosen point and how
// many visits to let pass.
KIECrashPoint g_SecurityKillPoint = KIECrashPoint::COUNT;
std::uint32_t g_SecurityKillHits = 0;

// Visits to other points leave the countdown alone. A count of 0 kills at the first matching
// visit, a count of 9 at the tenth.
void KillSecurityAtPoint(KIECrashPoint point)
{
    if (point == g_SecurityKillPoint && g_SecurityKillHits-- == 0)
        Vorsk::Testing::KillSelf();
}

// Per identity: allowed and denied documents.
using SecurityModel = std::map<std::uint16_t, std::pair<std::set<std::uint32_t>, std::set<std::uint32_t>>>;

// The same number always gives an equal identity, so the model can be keyed by number while the
// store is asked by name: 7 becomes "group-7" with "mail".
VorskSecurity::NetworkID KillIdentity(std::uint16_t number)
{
    return VorskSecurity::NetworkID(u"group-" + Platform::WidenUtf8(std::to_string(number)), u"mail");
}

// Transaction `index`: documents from `first` upward, each allowing a few
// identities and sometimes denying one; now and then many documents, so
// that blocks are rewritten.
std::vector<std::pair<std::uint32_t, Tolvan::SecurityAccess>> SecurityTransaction(std::uint32_t index)
{
    // Seeded from the index alone, so the parent can rebuild what the child wrote from the index
    // in its message.
    std::mt19937 random(index * 7919u + 1);
    std::vector<std::pair<std::uint32_t, Tolvan::SecurityAccess>> documents;
    // About one transaction in eight has 400 documents, the others 1 to 10; a transaction is never
    // empty.
    const std::uint32_t count = random() % 8 == 0 ? 400 : 1 + random() % 10;
    for (std::uint32_t i = 0; i < count; ++i) {
        Tolvan::SecurityAccess access;
        // One to three draws with repeats possible, so a document may end up with fewer identities
        // than draws, but always with at least one.
        for (int n = 1 + random() % 3; n > 0; --n)
            access.Allowed.insert(KillIdentity(static_cast<std::uint16_t>(random() % KILL_IDENTITIES)));
        // The denied identity is drawn independently and may also be among the allowed ones; the
        // model then lists the document on both sides.
        if (random() % 4 == 0)
            access.Denied.insert(KillIdentity(static_cast<std::uint16_t>(random() % KILL_IDENTITIES)));
        // Each index owns a block of 1000 numbers and uses at most the first 400, so transactions
        // never share a document: index 3 writes from 3000 and at most up to 3399.
        documents.push_back({index * 1000 + i, access});
    }
    return documents;
}

// Turns the rights around, from identities per document to documents per identity, which is how
// the store is asked. Entries appear only when a document is inserted, so an identity missing from
// the model has never been granted or denied anything.
void ApplyToModel(SecurityModel& model, std::uint32_t index)
{
    for (const auto& [id, access] : SecurityTransaction(index)) {
        for (std::uint16_t number = 0; number < KILL_IDENTITIES; ++number) {
            if (access.Allowed.count(KillIdentity(number)) != 0)
                model[number].first.insert(id);
            if (access.Denied.count(KillIdentity(number)) != 0)
                model[number].second.insert(id);
        }
    }
}

// Compares both sets of every identity, including those that should be unknown.
void CheckAgainstModel(const FileSecurity& store, const SecurityModel& model)
{
    for (std::uint16_t number = 0; number < KILL_IDENTITIES; ++number) {
        FileSecurity::Sets sets;
        const auto found = model.find(number);
        // A false result means the store doesn't know the identity, which is right only if no
        // committed transaction named it. An identity left over from a rolled-back transaction
        // would be caught by the assertion further down.
        if (!store.GetSets(KillIdentity(number), sets)) {
            EXPECT_TRUE(found == model.end()) << "identity " << number;
            continue;
        }
        // Must stop the check here, since the lines below read through `found`.
        ASSERT_TRUE(found != model.end()) << "identity " << number;
        EXPECT_EQ(SetBits(sets.Allowed),
                  std::vector<std::uint32_t>(found->second.first.begin(), found->second.first.end()));
        EXPECT_EQ(SetBits(sets.Denied),
                  std::vector<std::uint32_t>(found->second.second.begin(), found->second.second.end()));
    }
}

// Keeps the folder, the model and the next index across the rounds of a test, so rights pile up
// over many kills. Nothing is ever removed, and the sets only grow.
class SecurityKill : public testing::Test {
protected:
    SecurityKill() : m_Config(MakeConfig(m_Folder.Path())) {}

    // Same course as a kill of a running program: the child writes and dies, then this process
    // opens the folder, finishes or undoes the open transaction and compares the rights with the
    // model.
    void Round(KIECrashPoint point, std::uint32_t hits, std::uint32_t delay)
    {
        // Passed on to RunChild instead of being called, as the commits made below in this process
        // must run through.
        const auto arm = [point, hits] {
            g_SecurityKillPoint = point;
            g_SecurityKillHits = hits;
            Tolvan::Testing::SetKIECrashPointHook(&KillSecurityAtPoint);
        };
        const std::uint32_t first = m_Next;
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            FileSecurity store(*m_Config, false);
            // At most 15 transactions per child; the index goes on from the last one reported, so
            // document numbers keep rising from round to round.
            for (std::uint32_t index = first; index < first + 15; ++index) {
                store.BeginTransaction();
                for (const auto& [id, access] : SecurityTransaction(index))
                    store.AddDocument(id, access);
                store.PreCommit(NO_STOP);
                // From here on the transaction counts as prepared and has to survive the kill.
                // Sent before PreCommit, it would make the parent commit something that was never
                // fully written.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
                store.Commit(NO_STOP);
                // Tells the parent that nothing is left to complete, so it rolls back instead of
                // committing on reopening.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            }
        });
        ASSERT_FALSE(child.failed);
        m_Kills += child.killed ? 1 : 0;

        FileSecurity store(*m_Config, false);
        bool prepared = false;
        for (const Vorsk::Testing::ChildMessage& message : child.messages) {
            // Overwritten by each message, so after the loop it tells whether the last transaction
            // reported was still open.
            prepared = message.kind == Vorsk::Testing::CHILD_BEGIN;
            if (prepared)
                ApplyToModel(m_Model, message.index);
            // An index killed before its BEGIN isn't in the messages and is tried again by the
            // next child, with the same documents.
            m_Next = message.index + 1;
        }
        if (prepared)
            store.Commit(NO_STOP);
        else
            store.Rollback();
        CheckAgainstModel(store, m_Model);
        // The store goes on from there.
        store.BeginTransaction();
        Tolvan::SecurityAccess access;
        access.Allowed.insert(KillIdentity(0));
        // Picks the last number of the previous block, which no transaction uses: with m_Next at 3
        // that is 2999, past the 2399 that index 2 can reach. With m_Next at 0 the unsigned
        // subtraction wraps and the added 1 brings it back to 0.
        store.AddDocument(m_Next * 1000 - 1 + (m_Next == 0 ? 1 : 0), access);
        store.PreCommit(NO_STOP);
        store.Commit(NO_STOP);
        // Has to name the same document as the call above, and set 0 has to match KillIdentity(0).
        // A repeat of the number, when a round reports nothing, changes nothing in the set.
        m_Model[0].first.insert(m_Next * 1000 - 1 + (m_Next == 0 ? 1 : 0));
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineInternalConfig> m_Config;
    SecurityModel m_Model;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Kills = 0;
};

TEST_F(SecurityKill, ReopenedStoresHoldTheCommittedRights)
{
    // Fixes the series of hit counts and delays; setting the variable replays another series.
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 9)));
    std::uint32_t expectedKills = 0;
    for (KIECrashPoint point : {KIECrashPoint::JOURNAL_BODY_FINISHED, KIECrashPoint::JOURNAL_HEADER_WRITTEN,
                                KIECrashPoint::JOURNAL_CLOSED, KIECrashPoint::STORE_RECORD_APPLIED,
                                KIECrashPoint::STORE_FREE_LIST_SAVED, KIECrashPoint::STORE_FILES_FLUSHED}) {
        for (std::uint32_t round = 0; round < 2; ++round) {
            // The countdown must be used up within 15 transactions, or the child finishes and the
            // kill count below comes out short.
            const std::uint32_t hits = random() % (point == KIECrashPoint::STORE_RECORD_APPLIED ? 40 : 10);
            SCOPED_TRACE(testing::Message() << static_cast<int>(point) << " after " << hits);
            Round(point, hits, 0);
            ++expectedKills;
        }
    }
    // Six points with two rounds each make 12 kills. Checked here because a timed child may end by
    // itself.
    EXPECT_EQ(m_Kills, expectedKills);
    const std::uint64_t rounds = Vorsk::Testing::EnvironmentNumber("KYTO_KILL_ROUNDS", 6);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t delay = 500 + random() % 30000;
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        // No point is armed, so only the delay ends the child early. The recovery check is the
        // same whether it was killed or ran to its end.
        Round(KIECrashPoint::COUNT, 0, delay);
    }
}

} // namespace
