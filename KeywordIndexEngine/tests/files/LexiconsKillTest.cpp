// A child adds terms to the rotated lexicon and words to the word
// corrector (with deletions) in transactions and is killed with SIGKILL at
// every step of their PreCommit and Commit and at random moments. The
// transaction it was in is then finished as the slice would: committed when
// the child had pre-committed both lexicons, rolled back otherwise. Both
// lexicons must then hold exactly the model of the transactions committed.

#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include "../../src/files/LexiconCrashPoints.h"

#include "../support/LexiconTestSupport.h"
#include "VorskKilledChild.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <random>

namespace {

using Tolvan::RotatedLexicon;
using Tolvan::WordCorrectorLexicon;
using Tolvan::Testing::LexiconCrashPoint;

// The child tells this once both lexicons are pre-committed.
constexpr std::uint32_t CHILD_PRECOMMITTED = 3;

// COUNT is no real step, so with this value the hook lets the child run through.
LexiconCrashPoint g_LexiconKillPoint = LexiconCrashPoint::COUNT;
std::uint32_t g_LexiconKillArrival = 1;

void KillLexiconsAtPoint(LexiconCrashPoint point)
{
    // The arrival is counted down only at the chosen point, because && stops at the first
    // mismatch. With 2, the first arrival leaves 1 and the second reaches 0 and kills.
    if (point == g_LexiconKillPoint && --g_LexiconKillArrival == 0)
        Vorsk::Testing::KillSelf();
}

// Transaction i: terms with their ids, words with counts, deletions.
struct LexiconsKillStep {
    std::vector<std::pair<std::string, std::uint32_t>> Terms;
    std::vector<std::pair<std::u16string, std::uint32_t>> Words;
    WordCorrectorLexicon::WordOccurences Deleted;
};

// Depends on the index alone, so the child and the parent build the same transaction without
// passing its data. Changing the number or order of the random draws changes the data that
// follows, but on both sides alike.
LexiconsKillStep MakeLexiconsKillStep(std::uint32_t index)
{
    std::mt19937 random(index * 7919 + 1);
    LexiconsKillStep step;
    const auto text = [&random](std::size_t length) {
        std::string word(length, 'a');
        for (char& c : word)
            c = static_cast<char>('a' + random() % 5);
        return word;
    };
    // Two to six letters from a to e, so short terms do come up again. The ids are index * 1000
    // plus 0 to 39 and therefore never repeat between transactions.
    for (int i = 0; i < 40; ++i)
        step.Terms.emplace_back(text(2 + random() % 5), index * 1000 + i);
    // Words from a shared vocabulary of 12000 (ids soon span two batches),
    // with counts that cross the frequent-word thresholds.
    for (int i = 0; i < 1500; ++i) {
        const std::uint32_t word = random() % 12000;
        const std::string narrow = "w" + std::to_string(word);
        step.Words.emplace_back(std::u16string(narrow.begin(), narrow.end()), random() % 3 == 0 ? 30 + random() % 40 : random() % 5);
    }
    for (int i = 0; i < 60; ++i) {
        const std::string narrow = "w" + std::to_string(random() % 12000);
        // The word may be unknown, or the number higher than its count, so both cases are met by
        // DeleteDocuments.
        step.Deleted[std::u16string(narrow.begin(), narrow.end())] = random() % 50;
    }
    return step;
}

// What both lexicons must hold.
struct LexiconsKillModel {
    std::map<std::string, std::uint32_t> Terms;
    std::map<std::u16string, std::uint32_t> WordIds;
    std::map<std::uint32_t, WordCorrectorLexicon::OccurencesData> Records;
    std::map<std::tuple<std::uint16_t, std::uint32_t, std::uint32_t>, std::u16string> Frequent;

    void Apply(const LexiconsKillStep& step)
    {
        // emplace keeps an existing entry, so a term added again keeps its first id.
        for (const auto& [term, id] : step.Terms)
            Terms.emplace(term, id);
        // Additions and deletions are summed for each id first and applied once: 35 added and 10
        // deleted is a change of 25. Applied one by one, the count could cross a threshold in
        // between and leave another registered value.
        std::map<std::uint32_t, std::int64_t> changes;
        std::map<std::uint32_t, std::u16string> wordOf;
        for (const auto& [word, count] : step.Words) {
            // The size is taken before the insertion, so new words get 0, 1, 2 and so on in order
            // of arrival. A word with count 0 gets an id as well.
            const auto [at, added] = WordIds.emplace(word, static_cast<std::uint32_t>(WordIds.size()));
            changes[at->second] += count;
            wordOf[at->second] = word;
        }
        // Runs after the additions, so words new in this transaction are found. Unknown words are
        // skipped and get no id.
        for (const auto& [word, count] : step.Deleted)
            if (const auto at = WordIds.find(word); at != WordIds.end()) {
                changes[at->second] -= count;
                wordOf[at->second] = word;
            }
        for (const auto& [id, change] : changes) {
            WordCorrectorLexicon::OccurencesData& record = Records[id];
            // Calculated in 64 bits and then limited to the range of the stored count: 10
            // occurrences with 49 deleted give 0 and do not wrap round.
            const std::int64_t now = std::clamp<std::int64_t>(std::int64_t(record.Occurences) + change, 0, 0xFFFFFFFF);
            const std::uint32_t e = static_cast<std::uint32_t>(now);
            const std::uint32_t d = record.RegisteredOccurences;
            record.Occurences = e;
            // The registered count follows the real one only after a large change. With d = 100,
            // the entry stays while e is 51 to 199 and is renewed at 50 or 200. Below 32 it is
            // dropped, and a word with d = 0 is first registered at 32.
            if ((e >= 32 || d >= 32) && (std::uint64_t(e) >= 2ull * d || e <= d / 2 || e < 32)) {
                const std::uint16_t first = wordOf[id][0];
                // The count is part of the key, so the old entry has to be removed under its old
                // count d, or the word would be listed twice.
                if (d >= 32)
                    Frequent.erase({first, d, id});
                record.RegisteredOccurences = 0;
                if (e >= 32) {
                    record.RegisteredOccurences = e;
                    Frequent[{first, e, id}] = wordOf[id];
                }
            }
        }
    }
};

class LexiconsKill : public testing::Test {
protected:
    // One child run from transaction m_Next on; the open transaction is
    // then finished and both lexicons compared with the model.
    void Round(LexiconCrashPoint point, std::uint32_t arrival, std::uint32_t delay)
    {
        const std::uint32_t first = m_Next;
        const auto arm = [point, arrival] {
            g_LexiconKillPoint = point;
            g_LexiconKillArrival = arrival;
            Tolvan::Testing::SetLexiconCrashPointHook(&KillLexiconsAtPoint);
        };
        const Vorsk::Testing::ChildOutcome child = Vorsk::Testing::RunChild(arm, delay, [&](int descriptor) {
            const Vorsk::SmartPtr<RotatedLexicon> rotated(new RotatedLexicon(*m_Config, false));
            const Vorsk::SmartPtr<WordCorrectorLexicon> words(new WordCorrectorLexicon(*m_Config, false));
            const std::atomic<bool> stop{false};
            for (std::uint32_t index = first; index < first + 2; ++index) {
                const LexiconsKillStep step = MakeLexiconsKillStep(index);
                // Sent before any work, so the parent knows which transaction was open however
                // early the kill comes.
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_BEGIN, index);
                words->BeginTransaction();
                for (const auto& [term, id] : step.Terms)
                    rotated->AddTerm(term, id);
                for (const auto& [word, count] : step.Words)
                    words->AddWord(word, count);
                words->DeleteDocuments(step.Deleted);
                rotated->PreCommit(stop);
                words->PreCommit(stop);
                // Sent after both pre-commits. A child killed just before this message has both
                // lexicons prepared, but the parent takes the transaction as undecided and rolls
                // both back.
                Vorsk::Testing::Tell(descriptor, CHILD_PRECOMMITTED, index);
                rotated->Commit(stop);
                words->Commit(stop);
                Vorsk::Testing::Tell(descriptor, Vorsk::Testing::CHILD_END, index);
            }
        });
        ASSERT_FALSE(child.failed);
        m_Kills += child.killed ? 1 : 0;

        bool open = false;
        bool decided = false;
        for (const Vorsk::Testing::ChildMessage& message : child.messages) {
            if (message.kind == Vorsk::Testing::CHILD_BEGIN) {
                open = true;
                decided = false;
                // Moves on even if the transaction is rolled back later, so an index is not used
                // twice. If a child that started at 4 is killed in transaction 5, the next one
                // starts at 6.
                m_Next = message.index + 1;
            } else if (message.kind == CHILD_PRECOMMITTED) {
                decided = true;
            } else {
                // CHILD_END: both commits are done, so the transaction counts in the model
                // whatever happens to the child afterwards.
                m_Model.Apply(MakeLexiconsKillStep(message.index));
                open = false;
            }
        }
        const Vorsk::SmartPtr<RotatedLexicon> rotated(new RotatedLexicon(*m_Config, false));
        const Vorsk::SmartPtr<WordCorrectorLexicon> words(new WordCorrectorLexicon(*m_Config, false));
        const std::atomic<bool> stop{false};
        // The child may have been killed before, between or after the two commits. Committing
        // again has to finish the rest and apply nothing twice, which the exact counts in Check
        // would show.
        if (open && decided) {
            rotated->Commit(stop);
            words->Commit(stop);
            m_Model.Apply(MakeLexiconsKillStep(m_Next - 1));
        } else {
            // Also runs when no transaction is open, and must then leave the committed state as it
            // is.
            rotated->Rollback();
            words->Rollback();
        }
        Check(*rotated, *words);
    }

    void Check(const RotatedLexicon& rotated, const WordCorrectorLexicon& words)
    {
        // Neither a finished commit nor a rollback may leave this file behind.
        EXPECT_FALSE(std::filesystem::exists(m_Folder.File("WCLInfo.trn")));
        std::uint32_t rotations = 0;
        // A term of n characters has n + 1 rotations, so "abc" counts 4.
        for (const auto& [term, id] : m_Model.Terms)
            rotations += static_cast<std::uint32_t>(term.size() + 1);
        EXPECT_EQ(rotated.GetNumberOfRotations(), rotations);
        // The terms use the letters a to e, so these five patterns together cover each term of the
        // model.
        for (const char* pattern : {"a*", "b*", "c*", "d*", "e*"}) {
            // Keyed by id, because the candidates are expected in the order of their ids, not of
            // their text.
            std::map<std::uint32_t, std::string> expected;
            for (const auto& [term, id] : m_Model.Terms)
                if (term[0] == pattern[0])
                    expected.emplace(id, term);
            RotatedLexicon::TermList want;
            for (const auto& [id, term] : expected)
                want.push_back(term);
            RotatedLexicon::TermList got;
            rotated.GetCandidates(pattern, got);
            EXPECT_EQ(got, want) << pattern;
        }

        EXPECT_EQ(words.GetNumberOfWords(), m_Model.WordIds.size());
        // Mismatches are counted and reported once, since a check for each word could print
        // thousands of failures.
        std::uint32_t wrong = 0;
        for (const auto& [word, id] : m_Model.WordIds) {
            WordCorrectorLexicon::OccurencesData data;
            // Starts at a value no word has as its id here, so a word that is not found counts as
            // wrong.
            std::uint32_t storedID = 0xFFFFFFFF;
            words.GetOccurences(word, data, &storedID);
            const WordCorrectorLexicon::OccurencesData& want = m_Model.Records[id];
            wrong += storedID != id || data.Occurences != want.Occurences ||
                     data.RegisteredOccurences != want.RegisteredOccurences;
        }
        EXPECT_EQ(wrong, 0u);
        std::map<std::tuple<std::uint16_t, std::uint32_t, std::uint32_t>, std::u16string> frequent;
        words.ForEachFrequentWord([&frequent](std::uint16_t first, std::uint32_t occurences, std::uint32_t id,
                                              const std::u16string& word) { frequent[{first, occurences, id}] = word; });
        // Compared inside EXPECT_TRUE, so that a failure does not print both maps.
        EXPECT_TRUE(frequent == m_Model.Frequent);
    }

    // Has to stay before m_Config, whose initializer uses its path; members are initialized in the
    // order of declaration.
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineConfig> m_Config = LexiconTesting::ConfigFor(m_Folder.Path());
    LexiconsKillModel m_Model;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Kills = 0;
};

TEST_F(LexiconsKill, EveryStepAndRandomMoments)
{
    std::uint32_t points = 0;
    for (std::uint8_t point = 0; point < static_cast<std::uint8_t>(LexiconCrashPoint::COUNT); ++point) {
        SCOPED_TRACE(point);
        // A delay of 0 means no timed kill, so the child ends at the crash point or not at all.
        Round(static_cast<LexiconCrashPoint>(point), 1, 0);
        ++points;
    }
    // Between two batches of a replay, and in a child's second transaction.
    for (const LexiconCrashPoint point : {LexiconCrashPoint::BATCH_REPLAYED, LexiconCrashPoint::ROTATED_PRECOMMITTED}) {
        SCOPED_TRACE(static_cast<int>(point));
        Round(point, 2, 0);
        ++points;
    }
    // Each round so far has to end in a kill; a lower number means that a point was not reached.
    // This is checked before the random rounds, whose children may finish before their delay is
    // over.
    EXPECT_EQ(m_Kills, points);
    std::mt19937 random(static_cast<unsigned>(Vorsk::Testing::EnvironmentNumber("KYTO_KILL_SEED", 79)));
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_KILL_ROUNDS", 5, 50);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        const std::uint32_t delay = 1000 + random() % 300000;
        SCOPED_TRACE(delay);
        // COUNT switches the crash points off, so only the delay can kill the child.
        Round(LexiconCrashPoint::COUNT, 1, delay);
    }
    // A loaded machine may kill every random child early; rounds without
    // a kill then bring the lexicons past one batch of words, so the replays
    // checked below span more than one batch.
    for (int round = 0; round < 20 && m_Model.WordIds.size() <= WordCorrectorLexicon::BATCH_RECORDS; ++round)
        Round(LexiconCrashPoint::COUNT, 1, 0);
    EXPECT_GT(m_Model.Terms.size(), 100u);
    // Replays ran over more than one batch.
    EXPECT_GT(m_Model.WordIds.size(), WordCorrectorLexicon::BATCH_RECORDS);
}

} // namespace
