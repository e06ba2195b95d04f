// A child applies random collection transactions and is killed (SIGKILL)
// at each step of PreCommit and Commit and at random moments. Reopening the
// store and committing a prepared transaction (else rolling back) gives
// the lists of the transactions that committed.

#include "DocumentListsTestSupport.h"

#include <KeywordIndexEngine/FileCollections.h>

#include "../src/KIECrashPoints.h"

#include "VorskKilledChild.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace {

using namespace DocumentListsTest;
using Tolvan::FileCollections;
using Tolvan::Testing::KIECrashPoint;

// Small enough that 25 transactions of one to four draws keep hitting the same lists, so additions
// and deletions meet earlier content. The check walks exactly the numbers 0 to 11.
constexpr std::uint16_t KILL_COLLECTIONS = 12;

// The crash hook is a plain function pointer and can't carry state, so the chosen point and its
// countdown live in globals. COUNT is the setting for rounds that aren't stopped at a chosen step.
KIECrashPoint g_CollectionsKillPoint = KIECrashPoint::COUNT;
std::uint32_t g_CollectionsKillHits = 0;

// The countdown moves only when the chosen point is reached, since the comparison comes first.
// With hits at 3 the first three visits pass (3, 2, 1) and the fourth, finding 0, kills the
// process.
void KillCollectionsAtPoint(KIECrashPoint point)
{
    if (point == g_CollectionsKillPoint && g_CollectionsKillHits-- == 0)
        Vorsk::Testing::KillSelf();
}

using CollectionsModel = std::map<std::uint16_t, std::set<std::uint32_t>>;

// One change as the child sends it to the store and as the parent replays it in the model; `added`
// false means a deletion.
struct CollectionsChange {
    std::uint16_t collection;
    std::uint32_t document;
    bool added;
};

// Transaction `index`: a few collections, each with a burst of additions
// (large enough now and then to rewrite the list) and some deletions.
std::vector<CollectionsChange> CollectionsTransaction(std::uint32_t index)
{
    // The seed depends on the index alone, so child and parent derive the same changes without
    // passing them along: index 2 always seeds 15839. Changing the number or order of draws
    // changes every transaction, but both sides stay in step because both call this function.
    std::mt19937 random(index * 7919u + 1);
    std::vector<CollectionsChange> changes;
    const std::uint32_t collections = 1 + random() % 4;
    for (std::uint32_t c = 0; c < collections; ++c) {
        const auto collection = static_cast<std::uint16_t>(random() % KILL_COLLECTIONS);
        // About one burst in eight has 300 additions, the others 0 to 9. The second draw happens
        // only for the small bursts.
        const std::uint32_t additions = random() % 8 == 0 ? 300 : random() % 10;
        for (std::uint32_t i = 0; i < additions; ++i)
            changes.push_back({collection, static_cast<std::uint32_t>(random() % 4000), true});
        // Deletions draw from the same 4000 documents without looking at the lists, so many name a
        // document that isn't there, and some name one added in this very transaction.
        for (std::uint32_t i = random() % 6; i > 0; --i)
            changes.push_back({collection, static_cast<std::uint32_t>(random() % 4000), false});
    }
    return changes;
}

// Additions go in first and deletions second, whatever their order in the transaction, so a
// deletion wins. If a collection is drawn twice and document 5 is added, deleted and added again,
// the model ends without it.
void ApplyToModel(CollectionsModel& model, std::uint32_t index)
{
    const std::vector<CollectionsChange> changes = CollectionsTransaction(index);
    for (const CollectionsChange& change : changes)
        if (change.added)
            model[change.collection].insert(change.document);
    for (const CollectionsChange& change : changes)
        if (!change.added)
            model[change.collection].erase(change.document);
}

// Each collection is queried alone, so a wrong list is reported under its own number. A collection
// the model has no entry for and one whose documents were all erased are both expected to be
// empty. The set iterates in ascending order, which is the order the bits are compared in.
void CheckAgainstModel(const FileCollections& store, const CollectionsModel& model)
{
    for (std::uint16_t collection = 0; collection < KILL_COLLECTIONS; ++collection) {
        FileCollections::CollectionIDs ids;
        ids.push_back(collection);
        Vorsk::BitVector valid;
        store.GetValidDocuments(ids, valid);
        const auto found = model.find(collection);
        const std::vector<std::uint32_t> expected =
            found == model.end() ? std::vector<std::uint32_t>()
                                 : std::vector<std::uint32_t>(found->second.begin(), found->second.end());
        EXPECT_EQ(SetBits(valid), expected) << "collection " << collection;
    }
}

// Holds one store folder and one model for the whole test, so each round continues on what earlier
// kills and recoveries left behind. The folder is declared before the config because the config is
// built from its path.
class CollectionsKill : public testing::Test {
protected:
    CollectionsKill() : m_Config(MakeConfig(m_Folder.Path())) {}

    // Runs a child until it is killed or finishes, brings the model up to date from the child's
    // messages, then reopens the store, settles the open transaction and compares. A zero hit
    // count kills at the first visit of the point.
    void Round(KIECrashPoint point, std::uint32_t hits, std::uint32_t delay)
    {
        // Handed to RunChild and not called here, because this process later runs PreCommit and
        // Commit on the same store and must not meet the armed kill.
        const auto arm = [point, hits] {
            g_CollectionsKillPoint = point;
            g_CollectionsKillHits = hits;
            Tolvan::Testing::SetKIECrashPointHook(&KillCollectionsAtPoint);
        };
        const std::uint32_t first = m_Next;
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            FileCollections store(*m_Config, false);
            store.RecoveryDone();
            // 25 transactions give the chosen point enough visits to use up the countdown; a child
            // that gets through all of them counts as no kill.
            for (std::uint32_t index = first; index < first + 25; ++index) {
                store.BeginTransaction();
                for (const CollectionsChange& change : CollectionsTransaction(index))
                    if (change.added)
                        store.AddDocument(change.document, change.collection);
                    else
                        store.DeleteDocument(change.document, change.collection);
                store.PreCommit(NO_STOP);
                // Sent between PreCommit and Commit, this message marks the transaction as
                // prepared. A child killed earlier, even late in PreCommit, leaves no message for
                // that index, and the parent rolls it back.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
                store.Commit(NO_STOP);
                // Without this message the parent can't tell a finished commit from an interrupted
                // one, and commits again. That covers a kill between the end of Commit and this
                // line.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            }
        });
        ASSERT_FALSE(child.failed);
        m_Kills += child.killed ? 1 : 0;

        FileCollections store(*m_Config, false);
        store.RecoveryDone();
        // Stays false when the child died before its first BEGIN, which leads to a rollback with
        // the model unchanged.
        bool prepared = false;
        for (const Vorsk::Testing::ChildMessage& message : child.messages) {
            // Only the last message decides: BEGIN last means the transaction was prepared and
            // must be completed, END last means it was finished.
            prepared = message.kind == Vorsk::Testing::CHILD_BEGIN;
            // The model takes a transaction at its BEGIN, not its END, since a prepared
            // transaction has to survive either way. Applying at both would do the work twice.
            if (prepared)
                ApplyToModel(m_Model, message.index);
            // An index that never reached BEGIN is used again by the next round. If the last
            // message names index 7, the next child starts at 8.
            m_Next = message.index + 1;
        }
        if (prepared)
            store.Commit(NO_STOP);
        else
            store.Rollback();
        CheckAgainstModel(store, m_Model);
        // The store goes on from there.
        store.BeginTransaction();
        // A small transaction in this process shows that the recovered store still accepts
        // changes. The model gets the same document below, or the next round's comparison would
        // fail.
        store.AddDocument(1, 0);
        store.PreCommit(NO_STOP);
        store.Commit(NO_STOP);
        m_Model[0].insert(1);
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineInternalConfig> m_Config;
    CollectionsModel m_Model;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Kills = 0;
};

TEST_F(CollectionsKill, ReopenedStoresHoldTheCommittedLists)
{
    // The default seed makes the kill points and delays repeat from run to run; the environment
    // variable picks another series.
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 7)));
    std::uint32_t expectedKills = 0;
    for (KIECrashPoint point : {KIECrashPoint::JOURNAL_BODY_FINISHED, KIECrashPoint::JOURNAL_HEADER_WRITTEN,
                                KIECrashPoint::JOURNAL_CLOSED, KIECrashPoint::STORE_RECORD_APPLIED,
                                KIECrashPoint::STORE_FREE_LIST_SAVED, KIECrashPoint::STORE_FILES_FLUSHED}) {
        for (std::uint32_t round = 0; round < 3; ++round) {
            // Up to 39 visits are skipped at the record step and up to 9 at the others, so kills
            // fall in different transactions and at different records of one.
            const std::uint32_t hits = random() % (point == KIECrashPoint::STORE_RECORD_APPLIED ? 40 : 10);
            SCOPED_TRACE(testing::Message() << static_cast<int>(point) << " after " << hits);
            Round(point, hits, 0);
            // A failed assertion in Round leaves only Round, before the kill is counted, so this
            // still rises and the totals below differ.
            ++expectedKills;
        }
    }
    // Six points with three rounds each make 18 kills. Compared before the timed rounds, where a
    // child may finish before its delay and needn't be killed.
    EXPECT_EQ(m_Kills, expectedKills);
    const std::uint64_t rounds = Vorsk::Testing::EnvironmentNumber("KYTO_KILL_ROUNDS", 8);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        // Delays run from 500 to 30499, so kills also land between the named steps, for instance
        // while documents are being added.
        const std::uint32_t delay = 500 + random() % 30000;
        SCOPED_TRACE(testing::Message() << "delay " << delay);
        Round(KIECrashPoint::COUNT, 0, delay);
    }
}

} // namespace
