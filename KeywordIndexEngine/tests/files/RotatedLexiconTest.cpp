// The rotated lexicon: rotations and pattern pieces, the examples of
// wildcard expansion, transactions, a rebuild from the term lexicon, and
// the expansion of random patterns against a plain match of every term.

#include <KeywordIndexEngine/RotatedLexicon.h>

#include "../support/LexiconTestSupport.h"
#include "VorskTestSupport.h"

#include <VorskCore/VorskLogEntry.h>
#include <VorskCore/VorskWildCard.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <random>

namespace {

using Tolvan::RotatedLexicon;
using Terms = std::vector<std::string>;

class RotatedLexiconTest : public testing::Test {
protected:
    Terms Expand(const std::string& pattern) const
    {
        // GetCandidates appends, so each expansion starts from a fresh list.
        Terms terms;
        m_Lexicon->GetCandidates(pattern, terms);
        return terms;
    }
    void Reopen()
    {
        // The old lexicon is let go before the new one is built. In a single assignment the new
        // one would open the folder while the old one still had it open.
        m_Lexicon = nullptr;
        m_Lexicon = new RotatedLexicon(*m_Config, false);
    }

    // The order of these members matters: the configuration needs the folder's path and the
    // lexicon needs the configuration. Destruction runs the other way, so the lexicon is closed
    // before its folder goes.
    Vorsk::Testing::ScratchDirectory m_Folder;
    std::unique_ptr<Tolvan::KeywordIndexEngineConfig> m_Config = LexiconTesting::ConfigFor(m_Folder.Path());
    Vorsk::SmartPtr<RotatedLexicon> m_Lexicon{new RotatedLexicon(*m_Config, false)};
    std::atomic<bool> m_Stop{false};
};

TEST(RotatedLexiconShapes, RotationsAndPieces)
{
    std::vector<std::string> rotations;
    RotatedLexicon::Rotate("abc", rotations);
    // A term of n bytes has n + 1 rotations, because the end marker '|' turns with it: "abc|" has
    // four bytes and gives four strings.
    EXPECT_EQ(rotations, (std::vector<std::string>{"abc|", "|abc", "c|ab", "bc|a"}));
    for (const std::string& rotation : rotations) {
        std::string term;
        // The term is what follows the marker and then what precedes it: "c|ab" gives "ab" + "c".
        // A string without a marker is refused, as checked below.
        ASSERT_TRUE(RotatedLexicon::GetOriginalTerm(rotation, term));
        EXPECT_EQ(term, "abc");
    }
    std::string term = "kept";
    EXPECT_FALSE(RotatedLexicon::GetOriginalTerm("abc", term));

    // The marker ties a piece to an end of the term. A pattern that begins or ends with a literal
    // gets the marker on that side, then it is cut at the wildcards and empty pieces are dropped.
    // "a*b?c" becomes "|a", "b", "c|", while "*ab*" is open on both sides and gets no marker.
    const std::map<std::string, std::vector<std::string>> pieces = {
        {"ab*", {"|ab"}}, {"*bc", {"bc|"}}, {"a*b?c", {"|a", "b", "c|"}}, {"*ab*", {"ab"}}, {"*", {}},
        {"?", {}},        {"**", {}},       {"", {}},                    {"ab", {"|ab|"}}, {"?a??b*c", {"a", "b", "c|"}},
    };
    for (const auto& [pattern, expected] : pieces) {
        std::vector<std::string> got;
        RotatedLexicon::GetSubExpressions(pattern, got);
        EXPECT_EQ(got, expected) << pattern;
    }
}

TEST_F(RotatedLexiconTest, PatternsOfOneTerm)
{
    m_Lexicon->AddTerm("abc", 7);
    // A star also matches nothing, as in "abc*" and "a**c", while each question mark takes exactly
    // one byte.
    for (const char* pattern : {"ab*", "*bc", "a*c", "?bc", "a?c", "*b*", "abc*", "*abc", "a**c", "?b?"})
        EXPECT_EQ(Expand(pattern), Terms{"abc"}) << pattern;
    for (const char* pattern : {"ab", "abc", "*", "?", "***", "", "ab?c", "AB*", "*B*", "???", "??", "b*", "*ab"})
        EXPECT_TRUE(Expand(pattern).empty()) << pattern;
}

TEST_F(RotatedLexiconTest, QuestionMarkIsOneByte)
{
    m_Lexicon->AddTerm("caf\xC3\xA9", 1); // 'café' in UTF-8: five bytes
    // One question mark covers only the first of the two bytes of the last letter and leaves the
    // second unmatched.
    EXPECT_TRUE(Expand("caf?").empty());
    EXPECT_EQ(Expand("caf??"), Terms{"caf\xC3\xA9"});
    EXPECT_EQ(Expand("*\xC3\xA9"), Terms{"caf\xC3\xA9"});
}

TEST_F(RotatedLexiconTest, OnceEachInIdOrder)
{
    // Two rotations of this term begin with "a", namely "aba|" and "a|ab", so a search for the
    // piece of "*a*" meets the term twice and must still give it once.
    m_Lexicon->AddTerm("aba", 3);
    EXPECT_EQ(Expand("a*a"), Terms{"aba"});
    EXPECT_EQ(Expand("*a*"), Terms{"aba"});

    m_Lexicon->AddTerm("bar", 9);
    m_Lexicon->AddTerm("bat", 2);
    // Byte order would put "bar" first; the ids 2 and 9 decide instead.
    EXPECT_EQ(Expand("ba*"), (Terms{"bat", "bar"}));
    EXPECT_EQ(Expand("*a*"), (Terms{"bat", "aba", "bar"}));

    // A term keeps its first id.
    m_Lexicon->AddTerm("bar", 1);
    // Had the second call replaced id 9 by 1, "bar" would now come before "bat".
    EXPECT_EQ(Expand("ba*"), (Terms{"bat", "bar"}));
    // Appends to what the list holds.
    Terms terms{"before"};
    m_Lexicon->GetCandidates("ab*", terms);
    EXPECT_EQ(terms, (Terms{"before", "aba"}));
}

TEST_F(RotatedLexiconTest, MarkerTermsAreNotStored)
{
    // Each rotation of such a term would hold two markers, and the place to split it could not be
    // told. AddTerm leaves it out without raising an error.
    m_Lexicon->AddTerm("a|b", 4);
    EXPECT_EQ(m_Lexicon->GetNumberOfRotations(), 0u);
    EXPECT_TRUE(Expand("a*").empty());
    EXPECT_TRUE(Expand("*|*").empty());
    // The rotations of "ab" are "ab|", "|ab" and "b|a", so the literal parts "b|a" and "b|" do
    // occur in stored strings and a plain prefix search would find them.
    m_Lexicon->AddTerm("ab", 5);
    // A pattern holding the marker finds no term across the marker.
    EXPECT_TRUE(Expand("b|a*").empty());
    EXPECT_TRUE(Expand("*b|").empty());
}

// Many terms at once store what AddTerm one by one stores (in runs of
// the lock, across run boundaries); a marker term is left out, an earlier
// id kept, and a stop leaves the rest out.
TEST_F(RotatedLexiconTest, TermsAddedTogetherAreStoredAsOneByOne)
{
    RotatedLexicon::TermIDs terms;
    // Three full runs and a short last one of five terms, before the marker term is appended.
    const std::size_t count = 3 * RotatedLexicon::ADD_TERMS_RUN + 5;
    std::uint32_t rotations = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // 100003 is prime, so different values of i below it give different numbers and no term
        // comes twice. The first ones are "w0" and "w7919".
        terms.emplace_back("w" + std::to_string(i * 7919 % 100003), i + 1);
        // Each term adds its length plus one for the marker. The marker term appended after the
        // loop is not counted, because none of its rotations is stored.
        rotations += static_cast<std::uint32_t>(terms.back().first.size()) + 1;
    }
    terms.emplace_back("a|b", 9000);
    // The list gives "w0" the id 1, but 77 was there first and stays. "w0" therefore comes after
    // the terms with ids 2 to 76 in the answer to "w*", and its rotations are stored once.
    m_Lexicon->AddTerm("w0", 77);
    m_Lexicon->AddTerms(terms, m_Stop);
    EXPECT_EQ(m_Lexicon->GetNumberOfRotations(), rotations);

    Vorsk::Testing::ScratchDirectory other;
    const std::unique_ptr<Tolvan::KeywordIndexEngineConfig> config = LexiconTesting::ConfigFor(other.Path());
    const Vorsk::SmartPtr<RotatedLexicon> oneByOne(new RotatedLexicon(*config, false));
    oneByOne->AddTerm("w0", 77);
    for (const auto& [term, id] : terms)
        oneByOne->AddTerm(term, id);
    for (const std::string pattern : {"w*", "*3", "w1*9", "*00*", "w?", "a*"}) {
        SCOPED_TRACE(pattern);
        Terms expected;
        oneByOne->GetCandidates(pattern, expected);
        EXPECT_EQ(Expand(pattern), expected);
    }
    EXPECT_EQ(Expand("w0"), Terms{});
    Terms first;
    // std::to_string writes no leading zeros, so "w0" is the one stored term that begins with
    // "w0".
    m_Lexicon->GetCandidates("w0*", first);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.front(), "w0");

    // Nothing has been committed, so the rollback empties the lexicon, "w0" included.
    m_Lexicon->Rollback();
    // The flag is set before the call, so not even the first run may be stored.
    const std::atomic<bool> stopped{true};
    m_Lexicon->AddTerms(terms, stopped);
    EXPECT_EQ(m_Lexicon->GetNumberOfRotations(), 0u);
}

TEST_F(RotatedLexiconTest, TransactionsAndReopening)
{
    m_Lexicon->AddTerm("abc", 7);
    m_Lexicon->PreCommit(m_Stop);
    m_Lexicon->Commit(m_Stop);
    m_Lexicon->AddTerm("abd", 8);
    // The lexicon that added a term sees it before the commit; the rollback then takes back "abd"
    // but not the committed "abc".
    EXPECT_EQ(Expand("ab*"), (Terms{"abc", "abd"}));
    m_Lexicon->Rollback();
    EXPECT_EQ(Expand("ab*"), Terms{"abc"});

    m_Lexicon->AddTerm("abe", 9);
    m_Lexicon->PreCommit(m_Stop);
    m_Lexicon->Commit(m_Stop);
    Reopen();
    EXPECT_EQ(Expand("ab*"), (Terms{"abc", "abe"}));
    // Two terms of three bytes with four rotations each. The rolled back "abd" adds nothing.
    EXPECT_EQ(m_Lexicon->GetNumberOfRotations(), 8u);
    EXPECT_GT(m_Lexicon->GetDiskSpaceUsed(), 0u);

    // Uncommitted terms are gone after a reopening.
    m_Lexicon->AddTerm("abf", 10);
    Reopen();
    EXPECT_EQ(Expand("ab*"), (Terms{"abc", "abe"}));

    // A read-only lexicon answers.
    m_Lexicon = nullptr;
    // The writing lexicon is released first, so the folder is not open twice.
    const Vorsk::SmartPtr<RotatedLexicon> readOnly(new RotatedLexicon(*m_Config, true));
    Terms terms;
    readOnly->GetCandidates("*e", terms);
    EXPECT_EQ(terms, Terms{"abe"});
}

TEST_F(RotatedLexiconTest, ShrinkFillsTheTargetFromBothWordMaps)
{
    const Vorsk::Testing::ScratchDirectory lexiconFolder;
    LexiconTesting::TwoMapTermSource source(lexiconFolder.Path());
    // The ids alternate between the two maps, so the right order of "the", "thermal", "then" needs
    // entries from both.
    source.GetFrequentWords().Insert({"the", 1});
    source.GetFrequentWords().Insert({"then", 3});
    source.GetOtherWords().Insert({"thermal", 2});
    source.GetOtherWords().Insert({"bath", 4});

    // The target is committed as it goes: a cancelled rebuild leaves what
    // was committed before.
    m_Lexicon->AddTerm("kept", 40);
    m_Lexicon->PreCommit(m_Stop);
    m_Lexicon->Commit(m_Stop);
    // This term stays uncommitted and contains an "e", so "*e*" would show it if it outlived the
    // cancelled rebuild.
    m_Lexicon->AddTerm("dropped", 41);
    const std::atomic<bool> cancelled{true};
    m_Lexicon->Shrink(m_Lexicon, source, nullptr, cancelled);
    EXPECT_EQ(Expand("*e*"), Terms{"kept"});
    // The source is told once that recovery is done, even though the rebuild was cancelled.
    EXPECT_EQ(source.m_RecoveryDoneCalls, 1);

    const Vorsk::Testing::ScratchDirectory targetFolder;
    const auto targetConfig = LexiconTesting::ConfigFor(targetFolder.Path());
    Vorsk::SmartPtr<RotatedLexicon> target(new RotatedLexicon(*targetConfig, false));
    // Called on one lexicon, it fills the other.
    m_Lexicon->Shrink(target, source, nullptr, m_Stop);
    EXPECT_EQ(Expand("*e*"), Terms{"kept"});
    // No commit is called on the target here, so what the reopened lexicon finds was committed by
    // Shrink itself. The old object is dropped first, as in Reopen.
    target = nullptr;
    target = new RotatedLexicon(*targetConfig, false);
    Terms terms;
    target->GetCandidates("th*", terms);
    EXPECT_EQ(terms, (Terms{"the", "thermal", "then"}));
    terms.clear();
    target->GetCandidates("*th", terms);
    EXPECT_EQ(terms, Terms{"bath"});
}

TEST_F(RotatedLexiconTest, ShrinkReportsProgress)
{
    const Vorsk::Testing::ScratchDirectory lexiconFolder;
    LexiconTesting::TwoMapTermSource source(lexiconFolder.Path());
    source.GetFrequentWords().Insert({"frequent", 0});
    for (std::uint32_t i = 1; i <= 5000; ++i)
        source.GetOtherWords().Insert({"w" + std::to_string(i), i});
    const Vorsk::SmartPtr<Vorsk::LogEntry> entry(new Vorsk::LogEntry());
    m_Lexicon->Shrink(m_Lexicon, source, entry.Get(), m_Stop);
    // The last report: the 4096th of the 5000 other words.
    EXPECT_NEAR(entry->GetProgress(), 0.15 + 4095.0 / 5000 * 0.85, 1e-9);
    EXPECT_EQ(Expand("w4999*"), Terms{"w4999"});
    EXPECT_EQ(Expand("freq*"), Terms{"frequent"});
}

// Random terms over a small alphabet and random patterns: the expansion is
// exactly the terms a plain match accepts, in ascending id.
TEST_F(RotatedLexiconTest, RandomPatternsAgreeWithAPlainMatch)
{
    std::mt19937 random(79);
    const auto word = [&random](std::size_t minimum, std::size_t maximum, const char* alphabet) {
        const std::size_t alphabetSize = std::strlen(alphabet);
        std::string text(minimum + random() % (maximum - minimum + 1), ' ');
        for (char& c : text)
            c = alphabet[random() % alphabetSize];
        return text;
    };
    std::map<std::string, std::uint32_t> idOf;
    // The id also advances when a word was drawn before, so the ids have gaps but stay unique and
    // ascending.
    for (std::uint32_t id = 0; idOf.size() < 1500; ++id) {
        const std::string term = word(1, 7, "abcde");
        // Only the first drawing of a word reaches the lexicon, which keeps its ids equal to those
        // in idOf.
        if (idOf.emplace(term, id).second)
            m_Lexicon->AddTerm(term, id);
    }
    m_Lexicon->PreCommit(m_Stop);
    m_Lexicon->Commit(m_Stop);
    for (int round = 0; round < 400; ++round) {
        // Both wildcards stand twice in the alphabet, so on average four of nine pattern bytes are
        // wildcards.
        const std::string pattern = word(1, 6, "abcde**??");
        // Keyed by id, the map yields the matches in the ascending id order that Expand must
        // return.
        std::map<std::uint32_t, std::string> expected;
        const Vorsk::FastWildCardT<char> wildcard(pattern);
        // The matcher would accept a pattern equal to a term, but the lexicon gives nothing
        // without a wildcard, so such patterns expect an empty list.
        const bool hasWildcard = pattern.find_first_of("*?") != std::string::npos;
        if (hasWildcard)
            for (const auto& [term, id] : idOf)
                if (wildcard.Match(term))
                    expected.emplace(id, term);
        // Patterns without a literal byte give nothing.
        if (pattern.find_first_not_of("*?") == std::string::npos)
            expected.clear();
        Terms want;
        for (const auto& [id, term] : expected)
            want.push_back(term);
        EXPECT_EQ(Expand(pattern), want) << pattern;
    }
}

} // namespace
