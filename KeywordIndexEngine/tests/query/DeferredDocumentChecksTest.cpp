// The deferred phrase and NEAR checks over a small index written through
// the lexicon into real term postings: phrases with and without left-out
// stop words, anchored and free, NEAR at two distances, the order the
// checks run in and where they stop, and filters on query threads while
// the reader thread commits to the same postings.

#include <KeywordIndexEngine/DeferredDocumentChecks.h>
#include <KeywordIndexEngine/TermPositionFile.h>

#include "../support/KeywordIndexEngineLexiconTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Tolvan::DeferredDocumentChecks;
using Tolvan::DocumentIDWeight;
using Tolvan::ExactPhraseCheck;
using Tolvan::NearCheck;
using Tolvan::Term;
using TermPtr = Vorsk::SmartPtrToConst<Term>;

const std::set<std::string> g_DeferredStopWords{"the", "a", "of", "and"};

std::vector<std::string> DeferredSplit(const std::string& text)
{
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

// A lexicon with postings in a scratch folder, filled with texts: each
// word takes a position (from 0), stop words are not indexed.
class DeferredIndex {
public:
    DeferredIndex() : m_Lexicon(m_Folder.Open({.Postings = true})) {}

    Tolvan::Lexicon& Lexicon() { return *m_Lexicon; }
    Vorsk::SmartPtrToConst<Tolvan::Lexicon> Shared() const { return Vorsk::SmartPtrToConst<Tolvan::Lexicon>(m_Lexicon); }

    // One committed transaction adding the documents (ids above every id
    // added before).
    void Add(const std::map<std::uint32_t, std::string>& texts)
    {
        std::map<std::string, std::map<std::uint32_t, Tolvan::TermPositionFile::Positions>> terms;
        for (const auto& [id, text] : texts) {
            const std::vector<std::string> words = DeferredSplit(text);
            for (std::uint32_t at = 0; at < words.size(); ++at)
                if (!g_DeferredStopWords.contains(words[at]))
                    terms[words[at]][id].push_back(at);
        }
        // The postings take terms in ascending id order: known terms by
        // their id, then new ones, which get the next ids.
        std::vector<std::pair<std::uint32_t, std::string>> known;
        std::vector<std::string> fresh;
        for (const auto& [term, documents] : terms) {
            std::uint32_t id = 0;
            if (m_Lexicon->FindTermID(term, id))
                known.emplace_back(id, term);
            else
                fresh.push_back(term);
        }
        std::sort(known.begin(), known.end());
        std::vector<std::string> order;
        for (const auto& entry : known)
            order.push_back(entry.second);
        order.insert(order.end(), fresh.begin(), fresh.end());

        SliceLexiconTesting::CommitLexicon(*m_Lexicon, [&](Tolvan::Lexicon& lexicon) {
            for (const std::string& term : order) {
                std::vector<std::string> codes;
                Tolvan::Lexicon::Operations operations;
                for (const auto& [id, positions] : terms.at(term)) {
                    std::string& code = codes.emplace_back();
                    Tolvan::TermPositionFile::EncodePositions(positions, code);
                }
                std::size_t i = 0;
                for (const auto& [id, positions] : terms.at(term)) {
                    Tolvan::TransactionTermOperation operation;
                    operation.DocumentWord = id | (std::min<std::uint32_t>(positions.size(), 31) << 25);
                    operation.Weight = 1;
                    operation.PositionsLength = static_cast<std::uint16_t>(codes[i].size());
                    operation.Positions = reinterpret_cast<const std::uint8_t*>(codes[i].data());
                    operations.push_back(operation);
                    ++i;
                }
                lexicon.AddDocumentsForTerm(term, operations, Tolvan::Lexicon::NO_TERM_ID);
            }
        });
    }

    TermPtr Load(const std::string& word) const { return m_Lexicon->LoadTerm(word, true); }

    // The phrase as a user types it: stop words keep their place but are
    // left out of the check.
    Vorsk::SmartPtr<ExactPhraseCheck> Phrase(const std::string& text, bool anchored) const
    {
        Vorsk::SmartPtr<ExactPhraseCheck> check(new ExactPhraseCheck(anchored));
        const std::vector<std::string> words = DeferredSplit(text);
        for (std::uint32_t at = 0; at < words.size(); ++at)
            if (!g_DeferredStopWords.contains(words[at]))
                check->AddWord(Load(words[at]), at + 1);
        return check;
    }

    Vorsk::SmartPtr<NearCheck> Near(const std::string& left, const std::string& right, std::uint32_t distance) const
    {
        return Vorsk::SmartPtr<NearCheck>(new NearCheck(Load(left), Load(right), distance));
    }

    Vorsk::SmartPtr<DeferredDocumentChecks> Checks() const
    {
        return Vorsk::SmartPtr<DeferredDocumentChecks>(new DeferredDocumentChecks(nullptr, Shared()));
    }

private:
    SliceLexiconTesting::LexiconFolder m_Folder;
    Vorsk::SmartPtr<Tolvan::Lexicon> m_Lexicon;
};

// Ranked results for the ids in this order, each with a weight telling it
// apart.
DeferredDocumentChecks::Results DeferredRanked(const std::vector<std::uint32_t>& ids)
{
    DeferredDocumentChecks::Results ranked;
    std::uint32_t weight = 1000;
    for (std::uint32_t id : ids) {
        DocumentIDWeight result;
        result.DocumentID = id;
        result.Weight = weight--;
        result.PctScore = static_cast<float>(id) / 2;
        ranked.push_back(result);
    }
    return ranked;
}

std::vector<std::uint32_t> DeferredIds(const DeferredDocumentChecks::Results& results)
{
    std::vector<std::uint32_t> ids;
    for (const DocumentIDWeight& result : results)
        ids.push_back(result.DocumentID);
    return ids;
}

const std::map<std::uint32_t, std::string> g_DeferredTexts{
    {1, "the quick brown fox jumps over the lazy dog"},
    {2, "quick brown dogs and a lazy fox"},
    {3, "brown fox quick brown fox"},
    {4, "over the lazy dog the quick brown fox jumps"},
    {5, "a fox of the hills and the fox of the valley"},
    {6, "lazy dog"},
    {7, "jumps over lazy dog"},
};
const std::vector<std::uint32_t> g_DeferredAll{1, 2, 3, 4, 5, 6, 7};

class DeferredChecks : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_Index = new DeferredIndex;
        s_Index->Add(g_DeferredTexts);
    }
    static void TearDownTestSuite()
    {
        delete s_Index;
        s_Index = nullptr;
    }

    // The documents of g_DeferredAll that pass the checks, through Filter.
    static std::vector<std::uint32_t> Passing(const DeferredDocumentChecks& checks)
    {
        DeferredDocumentChecks::Results output;
        checks.Filter(DeferredRanked(g_DeferredAll), 100, output);
        return DeferredIds(output);
    }

    static DeferredIndex* s_Index;
};
DeferredIndex* DeferredChecks::s_Index = nullptr;

TEST_F(DeferredChecks, PhrasesOfTwoToFiveWordsAnchoredAndFree)
{
    struct Case {
        const char* phrase;
        bool anchored;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"quick brown", false, {1, 2, 3, 4}},
        {"quick brown", true, {2}},
        // A left-out stop word before the first word: it needs a word
        // before it, and anchored it starts at position 1.
        {"the quick brown", false, {1, 3, 4}},
        {"the quick brown", true, {1}},
        {"brown fox quick", false, {3}},
        {"brown fox quick", true, {3}},
        {"quick brown fox jumps", false, {1, 4}},
        {"quick brown fox jumps over", false, {1}},
        // Gaps of stop words inside the phrase.
        {"jumps over the lazy dog", false, {1}},
        {"fox of the valley", false, {5}},
        {"fox of the hills", false, {5}},
        {"a fox of the hills", true, {5}},
        {"lazy fox", false, {2}},
        {"lazy dog", true, {6}},
        {"lazy dog", false, {1, 4, 6, 7}},
        // The first word starts the document, the phrase only occurs later.
        {"a fox of the valley", true, {}},
        {"dog quick", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.phrase) + (c.anchored ? " (anchored)" : ""));
        const auto checks = s_Index->Checks();
        checks->AddExactPhraseCheck(s_Index->Phrase(c.phrase, c.anchored));
        EXPECT_EQ(Passing(*checks), c.expected);
    }
}

TEST_F(DeferredChecks, NearAtTenAndAtThree)
{
    struct Case {
        const char* left;
        const char* right;
        std::uint32_t distance;
        std::vector<std::uint32_t> expected;
    };
    const Case cases[] = {
        {"quick", "dog", NearCheck::DEFAULT_DISTANCE, {1, 4}},
        {"quick", "dog", 3, {4}},
        {"dog", "quick", 3, {4}},
        {"lazy", "jumps", 10, {1, 4, 7}},
        {"lazy", "jumps", 3, {1, 7}},
        {"fox", "valley", 3, {5}},
        {"fox", "valley", 2, {}},
        {"fox", "hills", 3, {5}},
        // Terms without the document fail it: "dogs" is only in 2.
        {"dogs", "fox", 10, {2}},
        {"dogs", "jumps", 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " NEAR/" + std::to_string(c.distance) + " " + c.right);
        const auto checks = s_Index->Checks();
        checks->AddNearCheck(s_Index->Near(c.left, c.right, c.distance));
        EXPECT_EQ(Passing(*checks), c.expected);
    }
}

TEST_F(DeferredChecks, EveryCheckMustPassAndResultsKeepTheirRankedOrder)
{
    const auto checks = s_Index->Checks();
    checks->AddExactPhraseCheck(s_Index->Phrase("quick brown", false));
    checks->AddNearCheck(s_Index->Near("lazy", "jumps", 10));
    const auto ranked = DeferredRanked({7, 4, 3, 2, 1, 6, 5});
    DeferredDocumentChecks::Results output;
    checks->Filter(ranked, 10, output);
    ASSERT_EQ(DeferredIds(output), (std::vector<std::uint32_t>{4, 1}));
    // Passed on unchanged.
    EXPECT_EQ(output[0].Weight, ranked[1].Weight);
    EXPECT_EQ(output[1].Weight, ranked[4].Weight);
    EXPECT_EQ(output[1].PctScore, ranked[4].PctScore);

    checks->AddExactPhraseCheck(s_Index->Phrase("the quick brown", true));
    EXPECT_EQ(Passing(*checks), (std::vector<std::uint32_t>{1}));
}

TEST_F(DeferredChecks, FilterStopsAtTheMaximum)
{
    const auto ranked = DeferredRanked({6, 5, 4, 3, 2, 1});
    DeferredDocumentChecks::Results output;

    // No checks: the first m results.
    const auto none = s_Index->Checks();
    EXPECT_TRUE(none->IsEmpty());
    none->Filter(ranked, 4, output);
    EXPECT_EQ(DeferredIds(output), (std::vector<std::uint32_t>{6, 5, 4, 3}));
    none->Filter(ranked, 0, output);
    EXPECT_TRUE(output.empty());
    // Fewer results than m: every passing one (the output is replaced).
    none->Filter(ranked, 100, output);
    EXPECT_EQ(DeferredIds(output), (std::vector<std::uint32_t>{6, 5, 4, 3, 2, 1}));

    const auto checks = s_Index->Checks();
    checks->AddNearCheck(s_Index->Near("lazy", "dog", 1));
    checks->Filter(ranked, 2, output);
    EXPECT_EQ(DeferredIds(output), (std::vector<std::uint32_t>{6, 4}));
    checks->Filter(ranked, 100, output);
    EXPECT_EQ(DeferredIds(output), (std::vector<std::uint32_t>{6, 4, 1}));
    checks->Filter(DeferredDocumentChecks::Results(), 100, output);
    EXPECT_TRUE(output.empty());
}

// A term of documents 1 and 4: its entry for 4 holds the position 3 in
// place, its entry for 1 points past its position file, so reading its
// positions there raises and a check over it shows whether it ran.
TermPtr DeferredDamagedTerm()
{
    Vorsk::SmartPtr<Term> term(new Term(400));
    Tolvan::DocIDWeightStruct damaged;
    damaged.DocID = 1;
    term->GetDocumentWeights().push_back(damaged);
    term->GetDocumentPositions().push_back(0x7FFFFFF0);
    Tolvan::DocIDWeightStruct inlined;
    inlined.DocID = 4;
    inlined.Flags = Tolvan::TermPositionFile::POSITIONS_INLINE >> 24;
    term->GetDocumentWeights().push_back(inlined);
    std::string code;
    Tolvan::TermPositionFile::Positions three;
    three.push_back(3);
    Tolvan::TermPositionFile::EncodePositions(three, code);
    std::uint32_t reference = 0;
    std::memcpy(&reference, code.data(), std::min<std::size_t>(code.size(), sizeof reference));
    term->GetDocumentPositions().push_back(reference);
    return TermPtr(term);
}

TEST_F(DeferredChecks, NearChecksRunFirstAndEachListStopsAtItsFirstFailure)
{
    const TermPtr damaged = DeferredDamagedTerm();
    Vorsk::SmartPtr<ExactPhraseCheck> damagedPhrase(new ExactPhraseCheck(false));
    damagedPhrase->AddWord(damaged, 1);
    const Vorsk::SmartPtr<NearCheck> damagedNear(new NearCheck(damaged, s_Index->Load("quick")));
    const auto ranked = DeferredRanked({1});
    DeferredDocumentChecks::Results output;

    // The damaged checks do raise when they run.
    {
        const auto checks = s_Index->Checks();
        checks->AddNearCheck(s_Index->Near("quick", "dog", 10));
        checks->AddExactPhraseCheck(damagedPhrase);
        EXPECT_ANY_THROW(checks->Filter(ranked, 10, output));
        const auto nears = s_Index->Checks();
        nears->AddNearCheck(damagedNear);
        EXPECT_ANY_THROW(nears->Filter(ranked, 10, output));
    }
    // A failing NEAR check, added after the phrase check, runs first.
    {
        const auto checks = s_Index->Checks();
        checks->AddExactPhraseCheck(damagedPhrase);
        checks->AddNearCheck(s_Index->Near("quick", "dog", 3));
        checks->Filter(ranked, 10, output);
        EXPECT_TRUE(output.empty());
    }
    // NEAR checks in order, stopping at the first failure.
    {
        const auto checks = s_Index->Checks();
        checks->AddNearCheck(s_Index->Near("quick", "dog", 3));
        checks->AddNearCheck(damagedNear);
        checks->Filter(ranked, 10, output);
        EXPECT_TRUE(output.empty());
    }
    // Phrase checks likewise.
    {
        const auto checks = s_Index->Checks();
        checks->AddNearCheck(s_Index->Near("quick", "dog", 10));
        checks->AddExactPhraseCheck(s_Index->Phrase("brown quick", false));
        checks->AddExactPhraseCheck(damagedPhrase);
        checks->Filter(ranked, 10, output);
        EXPECT_TRUE(output.empty());
    }
    // A phrase stops at its first word missing from the document.
    {
        Vorsk::SmartPtr<ExactPhraseCheck> phrase(new ExactPhraseCheck(false));
        phrase->AddWord(s_Index->Load("valley"), 1);
        phrase->AddWord(damaged, 2);
        EXPECT_FALSE(phrase->Matches(1, s_Index->Lexicon()));
        // And at leading words that already fail to form the phrase.
        Vorsk::SmartPtr<ExactPhraseCheck> prefix(new ExactPhraseCheck(false));
        prefix->AddWord(s_Index->Load("quick"), 1);
        prefix->AddWord(s_Index->Load("dog"), 2);
        prefix->AddWord(damaged, 3);
        EXPECT_FALSE(prefix->Matches(1, s_Index->Lexicon()));
        Vorsk::SmartPtr<ExactPhraseCheck> matching(new ExactPhraseCheck(false));
        matching->AddWord(s_Index->Load("quick"), 1);
        matching->AddWord(s_Index->Load("brown"), 2);
        matching->AddWord(damaged, 3);
        EXPECT_ANY_THROW(matching->Matches(1, s_Index->Lexicon()));
    }
    // Results past the m-th kept are never checked.
    {
        const auto checks = s_Index->Checks();
        checks->AddExactPhraseCheck(damagedPhrase);
        checks->Filter(DeferredRanked({4, 1}), 1, output);
        EXPECT_EQ(DeferredIds(output), (std::vector<std::uint32_t>{4}));
        EXPECT_ANY_THROW(checks->Filter(DeferredRanked({4, 1}), 2, output));
    }
}

TEST_F(DeferredChecks, AnchoredPhraseFailsOnItsFirstPositionAlone)
{
    // The second word's record is damaged: an anchored phrase whose first
    // word starts elsewhere never reaches it.
    Vorsk::SmartPtr<ExactPhraseCheck> anchored(new ExactPhraseCheck(true));
    anchored->AddWord(s_Index->Load("quick"), 1);
    anchored->AddWord(DeferredDamagedTerm(), 2);
    EXPECT_FALSE(anchored->Matches(1, s_Index->Lexicon()));
    // Free, it reads the second word and raises.
    Vorsk::SmartPtr<ExactPhraseCheck> unanchored(new ExactPhraseCheck(false));
    unanchored->AddWord(s_Index->Load("quick"), 1);
    unanchored->AddWord(DeferredDamagedTerm(), 2);
    EXPECT_ANY_THROW(unanchored->Matches(1, s_Index->Lexicon()));

    // A first word missing from the document fails an anchored phrase too.
    EXPECT_FALSE(s_Index->Phrase("valley", true)->Matches(1, s_Index->Lexicon()));
    EXPECT_TRUE(s_Index->Phrase("the valley", false)->Matches(5, s_Index->Lexicon()));
    EXPECT_FALSE(s_Index->Phrase("the valley", true)->Matches(5, s_Index->Lexicon()));
    // One-word phrases.
    EXPECT_TRUE(s_Index->Phrase("a fox", true)->Matches(5, s_Index->Lexicon()));
    EXPECT_FALSE(s_Index->Phrase("fox", true)->Matches(5, s_Index->Lexicon()));
    EXPECT_TRUE(s_Index->Phrase("brown", true)->Matches(3, s_Index->Lexicon()));
}

TEST_F(DeferredChecks, MissingTermsAndEmptyPhrasesMatchNothing)
{
    // A phrase without words, and words the lexicon does not know.
    EXPECT_FALSE(ExactPhraseCheck(false).Matches(1, s_Index->Lexicon()));
    EXPECT_FALSE(s_Index->Phrase("quick unknown", false)->Matches(1, s_Index->Lexicon()));
    EXPECT_FALSE(s_Index->Near("unknown", "quick", 10)->Matches(1, s_Index->Lexicon()));
    EXPECT_FALSE(s_Index->Near("quick", "unknown", 10)->Matches(1, s_Index->Lexicon()));
    // A document past every term's list.
    EXPECT_FALSE(s_Index->Phrase("quick brown", false)->Matches(500, s_Index->Lexicon()));
    EXPECT_FALSE(s_Index->Near("quick", "brown", 10)->Matches(500, s_Index->Lexicon()));
}

TEST_F(DeferredChecks, MisbuiltChecksAreRefused)
{
    ExactPhraseCheck phrase(false);
    EXPECT_THROW(phrase.AddWord(s_Index->Load("quick"), 0), std::invalid_argument);
    phrase.AddWord(s_Index->Load("quick"), 2);
    EXPECT_THROW(phrase.AddWord(s_Index->Load("brown"), 1), std::invalid_argument);
    phrase.AddWord(s_Index->Load("brown"), 2);
    EXPECT_EQ(phrase.GetWords().size(), 2u);

    // Loaded without positions.
    const TermPtr bare = s_Index->Lexicon().LoadTerm("quick", false);
    ASSERT_TRUE(bare);
    EXPECT_THROW(phrase.AddWord(bare, 3), std::invalid_argument);
    EXPECT_EQ(phrase.GetWords().size(), 2u);
    EXPECT_THROW((void)NearCheck(bare, s_Index->Load("dog")), std::invalid_argument);
    EXPECT_THROW((void)NearCheck(s_Index->Load("dog"), bare), std::invalid_argument);
    EXPECT_THROW((void)DeferredDocumentChecks(nullptr, Vorsk::SmartPtrToConst<Tolvan::Lexicon>()),
                 std::invalid_argument);
}

TEST_F(DeferredChecks, AppendSharesTheOtherChecks)
{
    const auto phrase = s_Index->Phrase("quick brown", false);
    const auto near = s_Index->Near("lazy", "dog", 1);
    auto other = s_Index->Checks();
    other->AddExactPhraseCheck(phrase);
    other->AddNearCheck(near);
    other->AddNearCheck(Vorsk::SmartPtrToConst<NearCheck>());
    const auto checks = s_Index->Checks();
    checks->AddExactPhraseCheck(s_Index->Phrase("fox", false));
    const std::int32_t phraseCount = phrase->NbRef();
    checks->Append(*other);
    ASSERT_EQ(checks->GetExactPhraseChecks().size(), 2u);
    ASSERT_EQ(checks->GetNearChecks().size(), 1u);
    EXPECT_EQ(checks->GetExactPhraseChecks()[1].Get(), phrase.Get());
    EXPECT_EQ(checks->GetNearChecks()[0].Get(), near.Get());
    EXPECT_EQ(phrase->NbRef(), phraseCount + 1);
    EXPECT_EQ(Passing(*checks), (std::vector<std::uint32_t>{1, 4}));

    // The checks outlive the object they came from.
    other.Reset();
    checks->Append(*checks);
    EXPECT_EQ(checks->GetExactPhraseChecks().size(), 4u);
    EXPECT_EQ(checks->GetNearChecks().size(), 2u);
    EXPECT_EQ(Passing(*checks), (std::vector<std::uint32_t>{1, 4}));
}

// Query threads filter while the reader thread commits new documents to
// the same terms: each filter sees the committed positions of the first
// documents, whatever the writer is doing.
TEST(DeferredChecksConcurrency, FiltersWhileTransactionsCommit)
{
    DeferredIndex index;
    index.Add(g_DeferredTexts);
    const std::vector<std::uint32_t> expected{4, 1};

    std::atomic<bool> done{false};
    std::atomic<std::uint32_t> filters{0};
    std::thread writer([&] {
        std::uint32_t next = 100;
        for (int transaction = 0; transaction < 12; ++transaction) {
            std::map<std::uint32_t, std::string> texts;
            for (int i = 0; i < 8; ++i, ++next) {
                // Long enough that positions go to blocks in the position
                // files.
                std::string text;
                for (int w = 0; w < 40; ++w)
                    text += (w % 5 == 0 ? "quick brown fox " : "lazy dog jumps ");
                texts.emplace(next, text);
            }
            index.Add(texts);
        }
        done = true;
    });
    const auto query = [&] {
        const auto ranked = DeferredRanked({7, 6, 5, 4, 3, 2, 1});
        DeferredDocumentChecks::Results output;
        while (!done || filters.load() < 40) {
            const auto checks = index.Checks();
            checks->AddExactPhraseCheck(index.Phrase("quick brown fox", false));
            checks->AddNearCheck(index.Near("lazy", "jumps", 10));
            checks->Filter(ranked, 10, output);
            ASSERT_EQ(DeferredIds(output), expected);
            ++filters;
        }
    };
    std::thread first(query);
    std::thread second(query);
    writer.join();
    first.join();
    second.join();
    EXPECT_GE(filters.load(), 40u);

    // The new documents are there for later queries.
    const auto checks = index.Checks();
    checks->AddExactPhraseCheck(index.Phrase("quick brown fox", false));
    DeferredDocumentChecks::Results output;
    checks->Filter(DeferredRanked({150, 7, 1}), 10, output);
    EXPECT_EQ(DeferredIds(output), (std::vector<std::uint32_t>{150, 1}));
}

TEST(DeferredChecksCursors, CursorsAnswerAsFreshLookupsInAnyOrder)
{
    // Phrase words in some documents, in the wrong order or apart in
    // others, missing from others; ids with gaps between them.
    DeferredIndex index;
    std::map<std::uint32_t, std::string> texts;
    for (std::uint32_t id = 1; id < 400; id += 1 + id % 3) {
        const char* text[] = {"red fox jumps", "fox red jumps", "red cat fox", "cat jumps", "a red fox"};
        texts[id] = text[id % 5];
    }
    index.Add(texts);
    const auto check = index.Phrase("red fox", false);
    const auto lexicon = index.Shared();
    std::vector<std::uint32_t> order;
    for (std::uint32_t id = 0; id < 410; ++id)
        order.push_back(id);
    // Ascending (the evaluator's walk), then backwards and repeated ids
    // with the same cursors: each answer as a lookup from the start gives.
    std::vector<std::uint32_t> backwards(order.rbegin(), order.rend());
    order.insert(order.end(), backwards.begin(), backwards.end());
    order.insert(order.end(), {5, 5, 6, 6, 300, 2, 399, 1});
    ExactPhraseCheck::Cursors cursors;
    std::uint32_t matches = 0;
    for (std::uint32_t id : order) {
        const bool fresh = check->Matches(id, *lexicon);
        ASSERT_EQ(check->Matches(id, *lexicon, cursors), fresh) << "document " << id;
        matches += fresh ? 1 : 0;
    }
    EXPECT_GT(matches, 100u);
}

} // namespace
