// The word-corrector lexicon: the frequent-word index's key order and
// registration rule, the scoring of corrections, transactions (journal
// replay, interrupted commits, rollback) and the stored total.

#include <KeywordIndexEngine/WordCorrectorKey.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include "../support/LexiconTestSupport.h"
#include "VorskTestSupport.h"

#include <VorskAlgo/VorskDidYouMeanEditDistance.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <tuple>

namespace Tolvan {

// Holds the lexicon's main lock, as a writer would.
class WordCorrectorLexiconProbe {
public:
    // Only hands out the lock; the caller enters and leaves it itself.
    static VorskThread::CriticalSection& MainLock(WordCorrectorLexicon& lexicon) { return lexicon.m_Lock; }
};

} // namespace Tolvan

namespace {

using Tolvan::WordCorrectorKey;
using Tolvan::WordCorrectorLexicon;
// (first code unit, registered occurrences, id, word)
using FrequentEntry = std::tuple<std::uint16_t, std::uint32_t, std::uint32_t, std::u16string>;

// The members are built in the order they are declared: the folder, the settings that point into
// it, then the lexicon opened with those settings. Destruction runs the other way, so the lexicon
// goes before its folder.
class WordCorrectorLexiconTest : public testing::Test {
protected:
    // One transaction adding the words with their counts.
    void AddCommitted(const std::vector<std::pair<std::u16string, std::uint32_t>>& words)
    {
        m_Lexicon->BeginTransaction();
        for (const auto& [word, count] : words)
            m_Lexicon->AddWord(word, count);
        m_Lexicon->PreCommit(m_Stop);
        m_Lexicon->Commit(m_Stop);
    }
    void DeleteCommitted(const WordCorrectorLexicon::WordOccurences& words)
    {
        m_Lexicon->BeginTransaction();
        m_Lexicon->DeleteDocuments(words);
        m_Lexicon->PreCommit(m_Stop);
        m_Lexicon->Commit(m_Stop);
    }
    // Entries are collected in the order the index is walked, so comparing the vector also checks
    // the key order.
    std::vector<FrequentEntry> Frequent() const
    {
        std::vector<FrequentEntry> entries;
        m_Lexicon->ForEachFrequentWord(
            [&entries](std::uint16_t first, std::uint32_t occurences, std::uint32_t id, const std::u16string& word) {
                entries.emplace_back(first, occurences, id, word);
            });
        return entries;
    }
    WordCorrectorLexicon::OccurencesData Record(const std::u16string& word) const
    {
        // The result of the lookup is dropped, so an unknown word shows up as a record with zero
        // counts. Tests that must tell the two apart call GetOccurences directly.
        WordCorrectorLexicon::OccurencesData data;
        m_Lexicon->GetOccurences(word, data);
        return data;
    }
    std::u16string Correct(const std::u16string& word, bool* known = nullptr) const
    {
        // The starting text makes a call that leaves its output alone visible: an expected empty
        // result proves that the lexicon cleared it.
        std::u16string correction = u"untouched";
        const bool result = m_Lexicon->GetCorrection(word, correction);
        if (known != nullptr)
            *known = result;
        return correction;
    }
    void Reopen()
    {
        // The old lexicon is released first. A direct assignment would construct the new one while
        // the old one still had the same files open.
        m_Lexicon = nullptr;
        m_Lexicon = new WordCorrectorLexicon(*m_Config, false);
    }
    std::string File(const char* name) const { return m_Folder.File(name); }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineConfig> m_Config = LexiconTesting::ConfigFor(m_Folder.Path());
    Vorsk::SmartPtr<WordCorrectorLexicon> m_Lexicon{new WordCorrectorLexicon(*m_Config, false)};
    std::atomic<bool> m_Stop{false};
};

TEST(WordCorrectorKeyOrder, FirstCharThenFallingOccurencesThenId)
{
    // The list is in the expected order, so the positions of two keys give the expected
    // comparison. It includes equal counts settled by id (2 before 9) and a 'b' with 40000
    // occurrences that still comes after an 'a' with 32.
    const std::vector<WordCorrectorKey> ordered = {
        {u'a', 0xFFFFFFFF, 0}, {u'a', 500, 2}, {u'a', 500, 9}, {u'a', 32, 1}, {u'b', 40000, 0}, {0xFFFF, 1, 1},
    };
    for (std::size_t i = 0; i < ordered.size(); ++i)
        for (std::size_t j = 0; j < ordered.size(); ++j) {
            std::uint8_t a[WordCorrectorKey::SIZE];
            std::uint8_t b[WordCorrectorKey::SIZE];
            ordered[i].Write(a);
            ordered[j].Write(b);
            const int expected = i < j ? -1 : (i > j ? 1 : 0);
            // Comparison works on the written bytes, not on the structures, so this checks Write
            // and Compare together.
            EXPECT_EQ(WordCorrectorKey::Compare(a, b), expected) << i << " " << j;
            EXPECT_EQ(WordCorrectorKey::Read(a), ordered[i]);
        }
}

TEST_F(WordCorrectorLexiconTest, ShortWordsAndBusyLock)
{
    AddCommitted({{u"house", 50}});
    bool known = false;
    // "cat" was never added, yet it is reported as known with no correction: words this short are
    // answered without being looked up. The four letters of "hous" are enough for a real search.
    EXPECT_EQ(Correct(u"cat", &known), u"");
    EXPECT_TRUE(known);
    EXPECT_EQ(Correct(u"hous", &known), u"house");
    EXPECT_FALSE(known);

    // While a writer holds the main lock: unknown, no correction; a short
    // word is still answered at once.
    std::atomic<int> stage{0};
    // The stage goes to 1 once the lock is held and to 2 when it may be released. The lock is
    // taken on a second thread so that the queries below really compete for it.
    std::thread writer([&] {
        auto& lock = Tolvan::WordCorrectorLexiconProbe::MainLock(*m_Lexicon);
        lock.Enter();
        stage = 1;
        while (stage != 2)
            std::this_thread::yield();
        lock.Leave();
    });
    while (stage != 1)
        std::this_thread::yield();
    // The query has to give up, not wait: the writer only lets go at stage 2, which is set after
    // these checks, so a waiting query would hang the test. Plain expectations are used here so
    // that a failure still reaches the join.
    EXPECT_EQ(Correct(u"house", &known), u"");
    EXPECT_FALSE(known);
    EXPECT_EQ(Correct(u"cat", &known), u"");
    EXPECT_TRUE(known);
    stage = 2;
    writer.join();
    EXPECT_EQ(Correct(u"house", &known), u"");
    EXPECT_TRUE(known);
}

// A word enters the index at 32 occurrences. After that its registered count moves only when the
// real count has doubled or fallen to half, which spares the index an update for each small
// change.
TEST_F(WordCorrectorLexiconTest, RegistrationFollowsDoublingAndHalving)
{
    AddCommitted({{u"alpha", 31}});
    EXPECT_TRUE(Frequent().empty());
    EXPECT_EQ(Record(u"alpha").Occurences, 31u);
    EXPECT_EQ(Record(u"alpha").RegisteredOccurences, 0u);
    AddCommitted({{u"alpha", 1}});
    EXPECT_EQ(Frequent(), (std::vector<FrequentEntry>{{u'a', 32, 0, u"alpha"}}));

    AddCommitted({{u"bravo", 40}});
    // 79 is still below twice 40, so the registered count stays; the one added next makes 80 and
    // moves it.
    AddCommitted({{u"bravo", 39}});
    EXPECT_EQ(Record(u"bravo").RegisteredOccurences, 40u);
    AddCommitted({{u"bravo", 1}});
    EXPECT_EQ(Record(u"bravo").RegisteredOccurences, 80u);
    // 20 is less than half of 80 and also under the threshold of 32, so the word leaves the index
    // entirely.
    DeleteCommitted({{u"bravo", 60}});
    EXPECT_EQ(Record(u"bravo").Occurences, 20u);
    EXPECT_EQ(Record(u"bravo").RegisteredOccurences, 0u);

    AddCommitted({{u"charlie", 100}});
    // 51 is just above half of 100 and changes nothing; one deletion more gives 50, which is
    // registered anew because it is still at least 32.
    DeleteCommitted({{u"charlie", 49}});
    EXPECT_EQ(Record(u"charlie").RegisteredOccurences, 100u);
    DeleteCommitted({{u"charlie", 1}});
    EXPECT_EQ(Record(u"charlie").RegisteredOccurences, 50u);

    // A deletion beyond the count leaves 0; unknown words are skipped.
    DeleteCommitted({{u"charlie", 1000}, {u"nowhere", 5}});
    EXPECT_EQ(Record(u"charlie").Occurences, 0u);
    EXPECT_EQ(Record(u"charlie").RegisteredOccurences, 0u);
    // Words whose count has dropped to zero keep their record and id, and deleting an unknown word
    // does not create one.
    EXPECT_EQ(m_Lexicon->GetNumberOfWords(), 3u);
    EXPECT_EQ(Frequent(), (std::vector<FrequentEntry>{{u'a', 32, 0, u"alpha"}}));
    // The total counts additions only.
    EXPECT_EQ(m_Lexicon->GetNumberOfOccurence(), 31 + 1 + 40 + 39 + 1 + 100);
}

TEST_F(WordCorrectorLexiconTest, KnownWordsNeedA256FoldCandidate)
{
    // "hosue" is "house" with two letters swapped: cost 2, weight 1 / 256.
    VorskAlgo::DidYouMeanEditDistance distance;
    ASSERT_EQ(distance.GetEditDistance(u"hosue", u"house"), 2u);
    // Known twice: the candidate needs more than 2 x 256 registered
    // occurrences.
    AddCommitted({{u"hosue", 2}, {u"house", 512}});
    bool known = false;
    // House scores 512 / 256 = 2, which only equals the count of the misspelling. With one
    // occurrence deleted, 2 beats 1 and the correction appears, while the word still counts as
    // known.
    EXPECT_EQ(Correct(u"hosue", &known), u"");
    EXPECT_TRUE(known);
    DeleteCommitted({{u"hosue", 1}});
    EXPECT_EQ(Correct(u"hosue", &known), u"house");
    EXPECT_TRUE(known);
    // The frequent word itself needs no correction.
    EXPECT_EQ(Correct(u"house", &known), u"");
    EXPECT_TRUE(known);
}

TEST_F(WordCorrectorLexiconTest, DistanceAndLengthRules)
{
    VorskAlgo::DidYouMeanEditDistance distance;
    // One ordinary substitution costs 3.
    ASSERT_EQ(distance.GetEditDistance(u"plant", u"plxnt"), 3u);
    ASSERT_EQ(distance.GetEditDistance(u"planet", u"plxnet"), 3u);
    AddCommitted({{u"plant", 1000}, {u"planet", 1000}, {u"wordss", 1000}, {u"words", 1000}});
    // The cost is halved and divided by the length. The same single substitution is too much for
    // five letters but acceptable for six.
    EXPECT_EQ(Correct(u"plxnt"), u"");        // (3 / 2) / 5 = 0.3
    EXPECT_EQ(Correct(u"plxnet"), u"planet"); // (3 / 2) / 6 = 0.25
    // Four letters against six: refused by length; against five: accepted.
    EXPECT_EQ(Correct(u"word"), u"words");
    // The second lexicon lives in a folder of its own and holds only the six-letter word, so no
    // nearer candidate can hide the refusal.
    const std::unique_ptr<Tolvan::KeywordIndexEngineConfig> config = LexiconTesting::ConfigFor(m_Folder.Path() + "/b");
    std::filesystem::create_directory(m_Folder.Path() + "/b");
    m_Lexicon = new WordCorrectorLexicon(*config, false);
    AddCommitted({{u"wordss", 1000}});
    EXPECT_EQ(Correct(u"word"), u"");
}

TEST_F(WordCorrectorLexiconTest, EqualScoresKeepTheFirstVisited)
{
    // Same count, same distance: the lower id comes first in the index.
    AddCommitted({{u"wxyzb", 100}, {u"wxyza", 100}});
    // "wxyzb" was added first and has id 0. It wins although "wxyza" comes first alphabetically,
    // since a later candidate must score strictly higher.
    EXPECT_EQ(Correct(u"wxyz"), u"wxyzb");
    // Two edits weigh 1 / 3^8, one edit 1 / 2^8: a word two edits away
    // needs more than 6561 / 256 times the occurrences to win.
    AddCommitted({{u"abcdefghi", 100}, {u"abcdefghij", 2562}, {u"bcdefghij", 100}, {u"bcdefghijk", 2563}});
    // One edit scores 100 / 256 = 0.39063. Two edits score 2562 / 6561 = 0.39049 and lose, while
    // 2563 / 6561 = 0.39064 just wins.
    EXPECT_EQ(Correct(u"abcdefgh"), u"abcdefghi");
    EXPECT_EQ(Correct(u"bcdefghi"), u"bcdefghijk");
}

TEST_F(WordCorrectorLexiconTest, AWordCanBeItsOwnBestCandidate)
{
    AddCommitted({{u"garden", 100}});
    DeleteCommitted({{u"garden", 40}});
    // The real count is 60, more than half of 100, so the index still shows the old 100. The
    // word's own entry thus looks more frequent than the word itself, and it must not be offered
    // as its own correction.
    EXPECT_EQ(Record(u"garden").RegisteredOccurences, 100u);
    bool known = false;
    EXPECT_EQ(Correct(u"garden", &known), u"");
    EXPECT_TRUE(known);
}

// Adding a word twice in one transaction must reuse the id given the first time and sum the
// counts: 20 and 15 make 35, which passes the threshold although neither does alone.
TEST_F(WordCorrectorLexiconTest, OneIdPerWordAndRollback)
{
    m_Lexicon->BeginTransaction();
    m_Lexicon->AddWord(u"delta", 20);
    m_Lexicon->AddWord(u"alpha", 3);
    m_Lexicon->AddWord(u"delta", 15);
    m_Lexicon->PreCommit(m_Stop);
    m_Lexicon->Commit(m_Stop);
    std::uint32_t id = 99;
    WordCorrectorLexicon::OccurencesData data;
    ASSERT_TRUE(m_Lexicon->GetOccurences(u"delta", data, &id));
    EXPECT_EQ(id, 0u);
    EXPECT_EQ(data.Occurences, 35u);
    EXPECT_EQ(data.RegisteredOccurences, 35u);
    EXPECT_EQ(m_Lexicon->GetNumberOfWords(), 2u);

    // The rolled-back transaction holds one new word and one existing word, so both the removal of
    // a record and the return to an old count are checked.
    m_Lexicon->BeginTransaction();
    m_Lexicon->AddWord(u"echo", 50);
    m_Lexicon->AddWord(u"delta", 100);
    m_Lexicon->Rollback();
    EXPECT_FALSE(m_Lexicon->GetOccurences(u"echo", data));
    EXPECT_EQ(Record(u"delta").Occurences, 35u);
    EXPECT_EQ(Frequent(), (std::vector<FrequentEntry>{{u'd', 35, 0, u"delta"}}));
    EXPECT_EQ(m_Lexicon->GetNumberOfWords(), 2u);
    EXPECT_FALSE(std::filesystem::exists(File("WCLInfo.trn")));
    // The total keeps what was added until it is loaded again.
    EXPECT_EQ(m_Lexicon->GetNumberOfOccurence(), 20 + 3 + 15 + 50 + 100);

    // A new word after the rollback takes the id the dropped one had.
    AddCommitted({{u"foxtrot", 1}});
    ASSERT_TRUE(m_Lexicon->GetOccurences(u"foxtrot", data, &id));
    EXPECT_EQ(id, 2u);
    // Reading again from the files shows that the reused id left nothing of the dropped word
    // behind.
    Reopen();
    EXPECT_EQ(Record(u"foxtrot").Occurences, 1u);
    EXPECT_EQ(Record(u"delta").Occurences, 35u);
}

// A commit can be cut short after part of the journal was applied and then run again from the
// start. That only works if applying the same journal twice gives the same file as applying it
// once.
TEST_F(WordCorrectorLexiconTest, ReplayingAJournalTwiceChangesNothing)
{
    std::vector<std::pair<std::u16string, std::uint32_t>> words;
    // The last character alone makes each word distinct. It runs from 0x100 to 0x4F1F and so stays
    // clear of the surrogates.
    for (std::uint32_t i = 0; i < 20000; ++i)
        words.emplace_back(u"w" + std::u16string(1, char16_t(u'a' + i % 26)) + std::u16string(1, char16_t(0x100 + i)),
                           i % 70);
    AddCommitted(words);
    // Ids 0 .. 19999 in three batches; ids 0 and 19999 change.
    m_Lexicon->BeginTransaction();
    m_Lexicon->AddWord(words.front().first, 40);
    m_Lexicon->AddWord(words.back().first, 40);
    m_Lexicon->AddWord(u"new", 1);
    m_Lexicon->PreCommit(m_Stop);
    // The copy has to be taken between the two steps: pre-commit has written the journal by then,
    // and commit removes it.
    std::filesystem::copy_file(File("WCLInfo.trn"), File("journal.copy"));
    m_Lexicon->Commit(m_Stop);
    const std::string once = Vorsk::Testing::ReadFile(File("WCLInfo.info"));
    // One record of 8 bytes per word: the 20000 first ones and "new".
    EXPECT_EQ(once.size(), 20001u * 8);
    std::filesystem::copy_file(File("journal.copy"), File("WCLInfo.trn"));
    // No transaction is begun here; commit works from the journal it finds in the folder.
    m_Lexicon->Commit(m_Stop);
    EXPECT_EQ(Vorsk::Testing::ReadFile(File("WCLInfo.info")), once);
    EXPECT_FALSE(std::filesystem::exists(File("WCLInfo.trn")));
    // 19999 % 70 is 49, so the count must be 89; a second addition of the 40 would give 129.
    EXPECT_EQ(Record(words.back().first).Occurences, 19999 % 70 + 40u);
}

TEST_F(WordCorrectorLexiconTest, AStoppedCommitIsCompletedByTheNext)
{
    AddCommitted({{u"kilo", 10}});
    m_Lexicon->BeginTransaction();
    m_Lexicon->AddWord(u"kilo", 30);
    m_Lexicon->AddWord(u"lima", 33);
    m_Lexicon->PreCommit(m_Stop);
    const std::atomic<bool> stopped{true};
    // With the stop flag already raised, commit applies nothing and keeps the journal, so the old
    // count of 10 stays readable.
    m_Lexicon->Commit(stopped);
    EXPECT_TRUE(std::filesystem::exists(File("WCLInfo.trn")));
    EXPECT_EQ(Record(u"kilo").Occurences, 10u);
    // Also across a reopening.
    Reopen();
    // The new lexicon object knows nothing of the transaction except through the journal on disk,
    // and that is enough to finish it.
    m_Lexicon->Commit(m_Stop);
    EXPECT_FALSE(std::filesystem::exists(File("WCLInfo.trn")));
    EXPECT_EQ(Record(u"kilo").Occurences, 40u);
    EXPECT_EQ(Record(u"lima").Occurences, 33u);
    EXPECT_EQ(Frequent(), (std::vector<FrequentEntry>{{u'k', 40, 0, u"kilo"}, {u'l', 33, 1, u"lima"}}));

    // A stopped pre-commit leaves its journal open; the caller rolls back.
    m_Lexicon->BeginTransaction();
    m_Lexicon->AddWord(u"mike", 50);
    m_Lexicon->PreCommit(stopped);
    m_Lexicon->Rollback();
    EXPECT_EQ(Record(u"mike").Occurences, 0u);
    EXPECT_EQ(m_Lexicon->GetNumberOfWords(), 2u);
}

TEST_F(WordCorrectorLexiconTest, TotalInTheInformationStream)
{
    AddCommitted({{u"november", 7}, {u"oscar", 5}});
    Vorsk::ByteStreamBuf saved;
    m_Lexicon->SaveInfo(saved);
    // The total, 7 + 5 = 12, is stored as eight bytes, low byte first. The length is passed
    // explicitly because the zero bytes would otherwise end the string.
    EXPECT_EQ(saved.Bytes(), std::string("\x0C\0\0\0\0\0\0\0", 8));
    Vorsk::ByteStreamBuf shrunk;
    m_Lexicon->Shrink(u"/elsewhere", shrunk, m_Stop);
    EXPECT_EQ(shrunk.Bytes(), saved.Bytes());

    Reopen();
    // The total is not restored from the lexicon's own files: it stays at zero after opening until
    // LoadInfo supplies it from the information stream.
    EXPECT_EQ(m_Lexicon->GetNumberOfOccurence(), 0);
    m_Lexicon->LoadInfo(saved);
    EXPECT_EQ(m_Lexicon->GetNumberOfOccurence(), 12);
    EXPECT_GT(m_Lexicon->GetDiskSpaceUsed(), 0u);

    // Read-only: answers, changes nothing.
    m_Lexicon = nullptr;
    m_Lexicon = new WordCorrectorLexicon(*m_Config, true);
    EXPECT_EQ(Record(u"oscar").Occurences, 5u);
    EXPECT_EQ(m_Lexicon->GetNumberOfWords(), 2u);
}

} // namespace
