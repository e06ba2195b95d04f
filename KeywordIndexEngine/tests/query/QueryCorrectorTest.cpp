// The query corrector over a small word-corrector lexicon (it corrects
// 'colr' to "color" and knows "red"): which words are checked, how the
// corrected query is written, the walk's treatment of unknown words inside
// and outside phrases, field names; then real text, with codespell's
// misspellings put into queries of page words.

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/QueryCorrector.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <Tolvan/QueryCorrection.h>

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#include "../support/LexiconCorpusWords.h"
#include "../support/LexiconTestSupport.h"
#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <iostream>
#include <random>

namespace {

using Tolvan::QueryCorrection;
using Tolvan::QueryCorrector;
using Tolvan::WordCorrectorLexicon;
using VorskLanguage::Language;

// The slice's default: a type without stemmer.
constexpr auto CORRECTOR_NO_STEMMER = static_cast<Language::StemmingType>(4);

std::string CorrectorNarrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

class CorrectorFieldNames : public Tolvan::KIECustomFieldNames {
public:
    void GetCustomFieldsNameList(std::set<std::string>& names) const override
    {
        names.insert({"@author", "@title", "@uri"});
    }
};

class QueryCorrectorTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_Folder = new Vorsk::Testing::ScratchDirectory;
        const auto config = LexiconTesting::ConfigFor(s_Folder->Path());
        s_Lexicon = new Vorsk::SmartPtr<WordCorrectorLexicon>(new WordCorrectorLexicon(*config, false));
        const std::atomic<bool> go{false};
        WordCorrectorLexicon& lexicon = **s_Lexicon;
        lexicon.BeginTransaction();
        for (const auto& [word, count] : std::initializer_list<std::pair<const char16_t*, std::uint32_t>>{
                 {u"color", 5000}, {u"red", 3000}, {u"colrado", 200}, {u"shoes", 900}, {u"shoe", 3000}, {u"running", 4000}})
            lexicon.AddWord(word, count);
        lexicon.PreCommit(go);
        lexicon.Commit(go);
    }
    static void TearDownTestSuite()
    {
        delete s_Lexicon;
        delete s_Folder;
    }

    // The correction of `query` (correction text: the query itself) with a
    // correction pre-filled with a marker, to tell "unchanged" from "empty".
    static QueryCorrection Correct(const std::u16string& query, Language::StemmingType stemming = CORRECTOR_NO_STEMMER,
                                   bool keepOtherCharacters = false, const VorskLanguage::StopWords* stopWords = nullptr)
    {
        static const CorrectorFieldNames fields;
        const Language language(stemming);
        QueryCorrection correction;
        correction.CorrectedQuery(u"<unchanged>");
        QueryCorrector corrector(query, keepOtherCharacters, query, &fields, *s_Lexicon, language, stopWords);
        corrector.CorrectQuery(correction);
        return correction;
    }

    // The correction of `query` where only the words `filter` accepts are
    // known; `asked` receives every word the filter was asked about.
    static QueryCorrection CorrectFiltered(const std::u16string& query, const std::set<std::u16string>& refused,
                                           std::vector<std::u16string>& asked)
    {
        static const CorrectorFieldNames fields;
        const Language language(CORRECTOR_NO_STEMMER);
        QueryCorrection correction;
        correction.CorrectedQuery(u"<unchanged>");
        QueryCorrector corrector(query, false, query, &fields, *s_Lexicon, language, nullptr);
        corrector.SetWordFilter([&](const std::u16string& word) {
            asked.push_back(word);
            return refused.count(word) == 0;
        });
        corrector.CorrectQuery(correction);
        return correction;
    }

    static Vorsk::Testing::ScratchDirectory* s_Folder;
    static Vorsk::SmartPtr<WordCorrectorLexicon>* s_Lexicon;
};

Vorsk::Testing::ScratchDirectory* QueryCorrectorTest::s_Folder = nullptr;
Vorsk::SmartPtr<WordCorrectorLexicon>* QueryCorrectorTest::s_Lexicon = nullptr;

TEST_F(QueryCorrectorTest, ReplacesTheMisspeltWordAndRecordsWhere)
{
    const QueryCorrection correction = Correct(u"red colr");
    EXPECT_EQ(correction.CorrectedQuery(), u"red color");
    EXPECT_EQ(correction.CorrectedQueryStemmed(), u"red color");
    ASSERT_EQ(correction.GetNumberCorrectedWord(), 1u);
    const auto& word = correction.GetCorrectedWordV()[0];
    EXPECT_EQ(word->GetWord(), u"colr");
    EXPECT_EQ(word->GetCorrectedWord(), u"color");
    EXPECT_EQ(word->GetStemmedCorrectedWord(), u"color");
    EXPECT_EQ(word->GetFirstValue(), 4u);
    EXPECT_EQ(word->GetSecondValue(), 5u);

    // The stemmed query carries the stem; the corrected one the word.
    const QueryCorrection stemmed = Correct(u"red runnign", Language::PORTER_STEMMING);
    EXPECT_EQ(stemmed.CorrectedQuery(), u"red running");
    EXPECT_EQ(stemmed.CorrectedQueryStemmed(), u"red run");
}

TEST_F(QueryCorrectorTest, WritesTheCorrectedQuery)
{
    struct Case {
        const char16_t* query;
        const char16_t* corrected;
        const char* why;
    };
    const Case cases[] = {
        {u"Colr", u"Color", "an upper-case first letter stays upper case"},
        {u"red", u"", "nothing to correct: empty"},
        {u"xyz colr", u"xyz color", "words under 4 bytes are not checked"},
        {u"1xyzzyq colr", u"1xyzzyq color", "words starting with a digit are not checked"},
        {u"colr colr", u"color colr", "a repeated correction is dropped"},
        {u"colrado colr", u"colrado color", "an occurrence inside a longer word does not count"},
        {u"colr color", u"colr color", "the correction is already a query word: the text is kept"},
        {u"red    colr", u"red color", "spaces before a replacement are cut to one"},
        {u"\"colr xyzzyq\" red", u"\"color xyzzyq\" red", "an unknown word ends only the phrase's walk"},
        {u"\"xyzzyq colr\" red", u"", "words after it in the phrase are not reached"},
        {u"@titel=x", u"@title=x", "a misspelt field name"},
        {u"@zzzzzzzzzzzz=x", u"", "a name 6 or more away is not proposed"},
        {u"@uri=colr", u"", "address values are not corrected"},
        {u"@author=colr", u"@author=color", "other field values are"},
        {u"red and (colr or red)", u"red and (color or red)", "operators are walked through"},
    };
    for (const Case& c : cases) {
        const QueryCorrection correction = Correct(c.query);
        EXPECT_EQ(CorrectorNarrow(correction.CorrectedQuery()), CorrectorNarrow(c.corrected))
            << CorrectorNarrow(c.query) << ": " << c.why;
    }
}

// A filter names the only words known (for a caller, those of documents
// it may read): a refused suggestion is none, a refused word of the query is
// unknown, and the filter is asked about query words only when a
// suggestion it accepted is there to be written, each word once.
TEST_F(QueryCorrectorTest, AWordFilterNamesTheOnlyKnownWords)
{
    struct Case {
        const char16_t* Query;
        std::set<std::u16string> Refused;
        const char16_t* Corrected;
        std::vector<std::u16string> Asked;
        const char* Why;
    };
    const Case cases[] = {
        {u"running colr", {}, u"running color", {u"color", u"running"}, "every word accepted: as without a filter"},
        {u"running colr", {u"color"}, u"<unchanged>", {u"color"}, "a refused suggestion is none: the word is unknown"},
        {u"running shoes", {}, u"", {}, "no suggestion: the query's words are not asked"},
        {u"running colr", {u"running"}, u"<unchanged>", {u"color", u"running"}, "a refused query word is unknown"},
        {u"\"running xyzzyq\" colr colr", {u"running"}, u"\"running xyzzyq\" color colr", {u"color", u"running"},
         "asked once per word; unknown within a phrase ends only the phrase"},
    };
    for (const Case& c : cases) {
        std::vector<std::u16string> asked;
        const QueryCorrection correction = CorrectFiltered(c.Query, c.Refused, asked);
        EXPECT_EQ(CorrectorNarrow(correction.CorrectedQuery()), CorrectorNarrow(c.Corrected))
            << CorrectorNarrow(c.Query) << ": " << c.Why;
        std::sort(asked.begin(), asked.end());
        EXPECT_EQ(asked, c.Asked) << CorrectorNarrow(c.Query) << ": " << c.Why;
    }
}

TEST_F(QueryCorrectorTest, WildcardWordsAreNotChecked)
{
    EXPECT_EQ(Correct(u"xyzzy* colr", CORRECTOR_NO_STEMMER, true).CorrectedQuery(), u"xyzzy* color");
    EXPECT_EQ(Correct(u"xy%zzy colr", CORRECTOR_NO_STEMMER, true).CorrectedQuery(), u"xy%zzy color");
    // Without the wildcard setting "*" is blanked and the word is checked.
    EXPECT_EQ(Correct(u"xyzzyq* colr").CorrectedQuery(), u"<unchanged>");
}

TEST_F(QueryCorrectorTest, AnUnknownWordLeavesTheCorrectionUnchanged)
{
    for (const char16_t* query : {u"xyzzyq red", u"colr and xyzzyq", u"colr -xyzzyq"}) {
        const QueryCorrection correction = Correct(query);
        EXPECT_EQ(correction.CorrectedQuery(), u"<unchanged>") << CorrectorNarrow(query);
        EXPECT_EQ(correction.GetNumberCorrectedWord(), 0u);
    }
}

TEST_F(QueryCorrectorTest, CorrectionsThatStemToTheirWordsGiveNoQuery)
{
    // With a stemmer that merges "shoe" and "shoes", the suggestion "shoe"
    // for "shoes" changes nothing that is searched.
    const QueryCorrection correction = Correct(u"red shoes", Language::PORTER_STEMMING);
    EXPECT_EQ(correction.CorrectedQuery(), u"");
    EXPECT_EQ(correction.GetNumberCorrectedWord(), 0u);
}

TEST_F(QueryCorrectorTest, StopWordsAreNotChecked)
{
    // "xyzzyq" unknown would stop the correction; as a stop word it is
    // skipped. The built-in list holds "have".
    const VorskLanguage::StopWords stopWords(true);
    ASSERT_TRUE(stopWords.IsStopWord(u"have"));
    const QueryCorrection withList = Correct(u"have colr", CORRECTOR_NO_STEMMER, false, &stopWords);
    EXPECT_EQ(withList.CorrectedQuery(), u"have color");
    EXPECT_EQ(Correct(u"have colr").CorrectedQuery(), u"<unchanged>");
}

// The slice passes its lexicon: registered fields and aliases are known.
TEST_F(QueryCorrectorTest, TheSliceLexiconNamesTheFields)
{
    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = LexiconTesting::ConfigFor(folder.Path());
    const Vorsk::SmartPtr<Tolvan::Lexicon> lexicon(
        new Tolvan::Lexicon(Tolvan::KeywordIndexEngineInternalConfig(*config), nullptr, nullptr, nullptr, false));
    lexicon->AddCustomFieldAlias("writer", "author");
    const Language language(CORRECTOR_NO_STEMMER);
    for (const auto& [query, corrected] : std::initializer_list<std::pair<const char16_t*, const char16_t*>>{
             {u"@writr=colr", u"@writer=color"}, {u"@writer=colr", u"@writer=color"}}) {
        QueryCorrection correction;
        QueryCorrector(query, false, query, lexicon, *s_Lexicon, language, nullptr).CorrectQuery(correction);
        EXPECT_EQ(CorrectorNarrow(correction.CorrectedQuery()), CorrectorNarrow(corrected));
    }
}

TEST_F(QueryCorrectorTest, ALongQueryIsWalkedWithoutRecursion)
{
    std::u16string query;
    for (int i = 0; i < 4000; ++i)
        query += u"red ";
    query += u"colr";
    const QueryCorrection correction = Correct(query);
    ASSERT_EQ(correction.GetNumberCorrectedWord(), 1u);
    EXPECT_EQ(correction.GetCorrectedWordV()[0]->GetFirstValue(), 4u * 4000);
}

TEST_F(QueryCorrectorTest, ASyntaxErrorStillGetsACorrection)
{
    // The parser keeps the phrase and fails at the comparison.
    EXPECT_EQ(Correct(u"\"colr red\" = z").CorrectedQuery(), u"\"color red\" = z");
}

// Real data: queries of three frequent page words, one replaced by a
// codespell misspelling of it, come back as typed.
TEST(QueryCorrectorRealData, CodespellMisspellingsInQueriesOfCorpusWords)
{
    const LexiconTesting::WordCounts& counts = LexiconTesting::LibraryWordCounts();
    const auto pairs = LexiconTesting::CodespellPairs();
    if (counts.empty() || pairs.empty())
        GTEST_SKIP() << "python3.11-doc or codespell is not installed";

    const Vorsk::Testing::ScratchDirectory folder;
    const auto config = LexiconTesting::ConfigFor(folder.Path());
    config->SetWCLexiconCacheSize(4096);
    const Vorsk::SmartPtr<WordCorrectorLexicon> lexicon(new WordCorrectorLexicon(*config, false));
    const std::atomic<bool> go{false};
    lexicon->BeginTransaction();
    for (const auto& [word, count] : counts)
        lexicon->AddWord(word, count);
    lexicon->PreCommit(go);
    lexicon->Commit(go);

    std::vector<std::u16string> frequent;
    for (const auto& [word, count] : counts)
        if (count >= 200 && word.size() >= 4)
            frequent.push_back(word);
    ASSERT_GT(frequent.size(), 50u);
    const Language language(Language::PORTER_STEMMING);
    std::mt19937 random(82);
    std::uint32_t asked = 0;
    std::uint32_t right = 0;
    for (const auto& [wrong, correct] : pairs) {
        const auto at = counts.find(correct);
        if (at == counts.end() || at->second < 200 || wrong.size() < 4 || counts.count(wrong) != 0)
            continue;
        const std::u16string first = frequent[random() % frequent.size()];
        const std::u16string last = frequent[random() % frequent.size()];
        const std::u16string query = first + u" " + wrong + u" " + last;
        QueryCorrection correction;
        QueryCorrector corrector(query, false, query, nullptr, lexicon, language, nullptr);
        corrector.CorrectQuery(correction);
        ++asked;
        right += correction.CorrectedQuery() == first + u" " + correct + u" " + last;
    }
    std::cout << "queries with a codespell misspelling of a frequent corpus word: " << asked << ", corrected back "
              << right << " (" << (asked != 0 ? 100.0 * right / asked : 0) << "%)\n";
    ASSERT_GT(asked, 300u);
    EXPECT_GT(right * 10, asked * 7);
}

} // namespace
