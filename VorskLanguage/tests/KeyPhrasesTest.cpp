// Verb disambiguation, noun phrases, key phrases and their merging, with a
// knowledge base of the tests' choosing; and the whole chain over real texts.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskInformationExtraction.h>
#include <VorskLanguage/VorskMergeKeyPhrases.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskStemmy.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenListWindow.h>
#include <VorskLanguage/VorskTokenizer.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <LanguageTestTexts.h>
#include <Platform/Utf8.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace KeyPhrasesTests {

using namespace VorskLanguage::Quorin;
namespace KB = VorskLanguage::Quorin::KnowledgeBaseImport;
using IE = InformationExtraction;

// Follows phrases through extraction: verbs are told apart, runs of content words become noun
// phrases, the best of these become key phrases, and the key phrases of several segments are
// merged. A small knowledge base with a handful of words replaces the language's own, so that
// scores and verdicts can be worked out by hand. A compact text notation builds the token lists,
// whose tokens the steps also mark with flags. The last test runs the whole chain over longer
// texts with the ordinary language knowledge.
class PhraseKnowledge : public KB::Language {
public:
    // Called from this class's constructor body, where virtual calls already reach the overrides
    // below. A call from the base constructor would not see them.
    PhraseKnowledge() { Init(); }
    bool IsAdjectiveSuffix(const std::u16string& word) const override
    {
        // The word must be longer than the suffix, so "less" alone is no adjective while
        // "careless" is.
        return word.size() > 4 && word.compare(word.size() - 4, 4, u"less") == 0;
    }

protected:
    void v_InitAmbiguousWords(KB::WordSet& set) override
    {
        set.Insert(u"run");
        // This word is also put among the ambiguous verbs, to show which of the two lists decides
        // when both match.
        set.Insert(u"both");
    }
    void v_InitAmbiguousVerbs(KB::WordSet& set) override
    {
        set.Insert(u"walk");
        set.Insert(u"both");
    }
    void v_InitExceptionVerbs(KB::WordSet& set) override { set.Insert(u"being"); }
    void v_InitNounPhraseMiddleWords(KB::WordSet& set) override { set.Insert(u"of"); }
    void v_InitAdjectives(KB::WordSet& set) override { set.Insert(u"green"); }
    void v_InitStopPhrases(KB::WordSet& set) override { set.Insert(u"thing"); }
    void v_InitKeyPhraseParamaters(KB::KeyPhraseParams& p) override
    {
        // The Scores test spells out the same ten numbers, so the scores worked out there hold for
        // texts run through this knowledge base too.
        p = {3.8, 3.9, 3.2, 100, 6.5, 954, 1.0, 1.1, 8, 2.7};
    }
};

// Tokens "text/flags": v verb, m middle word, p any other part of speech;
// ',' '.' '-' are punctuation; "|" starts the next sentence; "~" joins the
// next token to the word position of the previous one (dash compounds).
class Phrases {
public:
    explicit Phrases(const std::string& spec, Vorsk::LANGUAGE language = Vorsk::LANGUAGE_ENGLISH)
        : context(language, stemmer, stopWords, nullptr)
    {
        // Puts the test's words in place of the ones the context chose for the language. It has to
        // happen before any extraction step runs.
        context.LanguageSpecificKnowledge(&knowledge);
        std::istringstream words(spec);
        std::string word;
        std::uint32_t position = 0, sentence = 0, wordPos = 0;
        bool first = true, join = false;
        while (words >> word) {
            if (word == "|") {
                ++sentence;
                continue;
            }
            if (word == "~") {
                join = true;
                continue;
            }
            const std::size_t slash = word.find('/');
            // Without a slash, find gives npos, and substr then takes the whole word.
            const std::string text = word.substr(0, slash);
            const std::string flags = slash == std::string::npos ? "" : word.substr(slash + 1);
            const std::u16string raw = Platform::WidenUtf8(text);
            std::u16string canon = raw;
            // Lower-cases ASCII letters only, which is enough for the words used in these tests.
            for (char16_t& c : canon)
                if (c >= u'A' && c <= u'Z')
                    c = static_cast<char16_t>(c + 32);
            Token token;
            token.SetCopyOfTexts(raw, canon);
            token.SetState(STATE_TO_SUMMARIZE, true);
            if (text == "," || text == "." || text == "-") {
                token.SetType(TYPE_PUNCTUATION, true);
                token.SetPunctuationType(text == "," ? PUNCT_COMMA : text == "." ? PUNCT_PERIOD : PUNCT_DASH, true);
            } else {
                // Each word takes the next position, except the first token of the list and a word
                // joined by "~". Punctuation never moves the count on: in "e ~ - ~ mail" all three
                // tokens share one position.
                if (!first && !join)
                    ++wordPos;
                token.SetType(TYPE_WORD, true);
                std::uint32_t pos = 0;
                for (const char flag : flags)
                    pos |= flag == 'v' ? POS_VERB : flag == 'm' ? NP_MIDDLE_WORD : flag == 'p' ? POS_PREPOSITION : 0u;
                token.SetPartOfSpeechType(pos, true);
                // Reset after a word but not after punctuation, so a join set before a dash still
                // reaches the word behind it.
                join = false;
            }
            token.SetPositions(position, static_cast<std::uint32_t>(raw.size()), sentence, wordPos);
            // One extra unit stands for the space between tokens in the imagined source text.
            position += static_cast<std::uint32_t>(raw.size()) + 1;
            list.Add(token);
            first = false;
        }
    }

    TokenListWindow Window() { return TokenListWindow(list); }
    IE::NounPhraseMap NounPhrases()
    {
        IE::NounPhraseMap map;
        // Besides filling the map, extraction sets type bits on the tokens of the list, which some
        // tests read afterwards.
        IE::ExtractNounPhrases(Window(), context, map);
        return map;
    }

    // The order of these members matters: context is constructed from stemmer and stopWords, so
    // both must be declared before it.
    VorskLanguage::NoStemming stemmer;
    VorskLanguage::StopWords stopWords;
    PhraseKnowledge knowledge;
    Context context;
    TokenList list;
};

TEST(NounPhraseRecords, CopiesResetsAndSelfAssignment)
{
    StemmedNounPhrase phrase;
    phrase.SetBestCapitalization(u"Car");
    // Enough aliases to make the record's storage grow several times before it is copied.
    for (std::uint32_t i = 0; i < 100; ++i)
        phrase.Add(i, i + 1, i / 10);
    phrase.SetHeadFlag(true);
    phrase.SetFirstOccurence(7);
    StemmedNounPhrase copy = phrase;
    // Adding to the copy must not show in the source: 101 aliases against 100.
    copy.Add(500, 501, 50);
    EXPECT_EQ(phrase.AliasCount(), 100u);
    EXPECT_EQ(copy.AliasCount(), 101u);
    EXPECT_EQ(copy[100].StartToken(), 500u);
    copy = copy;
    EXPECT_EQ(copy.AliasCount(), 101u);
    EXPECT_EQ(copy.GetBestCapitalization(), u"Car");
    BaseNounPhrase& base = copy;
    // Called through a base reference, Reset still has to clear the whole record, spelling, head
    // flag and first occurrence included, and not just the aliases.
    base.Reset();
    EXPECT_EQ(copy.AliasCount(), 0u);
    EXPECT_EQ(copy.AliasBegin(), nullptr);
    EXPECT_EQ(copy.GetBestCapitalization(), u"");
    EXPECT_FALSE(copy.GetHeadFlag());
    EXPECT_EQ(copy.GetFirstOccurence(), 0u);
    copy.Add(BaseNounPhrase::BaseNounPhraseAlias(1, 2, 3));
    EXPECT_EQ(copy.AliasCount(), 1u);
    // Clear is the milder call: it drops the aliases but keeps the spelling, which Reset above
    // emptied.
    phrase.Clear();
    EXPECT_EQ(phrase.AliasCount(), 0u);
    EXPECT_EQ(phrase.GetBestCapitalization(), u"Car");
    KeyPhrase key;
    key.SetScore(2.5);
    key.Reset();
    EXPECT_EQ(key.GetScore(), 0.0);
}

// ---- Verb disambiguation ------------------------------------------------------------------------

KB::DisambiguationRule Rule(bool isVerb, std::vector<KB::DisambiguationCondition> conditions)
{
    return {isVerb, std::move(conditions)};
}

TEST(VerbDisambiguation, RuleKindsAtEdgesAndAcrossSentences)
{
    using C = KB::DisambiguationCondition;
    struct Case {
        const char* spec;
        std::uint32_t index;  // the token tested
        C condition;
        bool holds;
    };
    // Most kinds come with a row at the edge of the window or of a sentence, where there is no
    // neighbour and the rule must not hold. The pair "to" and "To" shows that text rules do not
    // compare the token's original spelling. A suffix may be the whole word, but an empty suffix
    // never matches.
    const Case cases[] = {
        {"a/p run", 1, {IE::RULE_PREVIOUS_WORD, POS_PREPOSITION, 0, u""}, true},
        {"a/p | run", 1, {IE::RULE_PREVIOUS_WORD, POS_PREPOSITION, 0, u""}, false},
        {"run", 0, {IE::RULE_PREVIOUS_WORD, POS_PREPOSITION, 0, u""}, false},
        {"run a/p", 0, {IE::RULE_NEXT_WORD, POS_PREPOSITION, 0, u""}, true},
        {"run", 0, {IE::RULE_NEXT_WORD, POS_PREPOSITION, 0, u""}, false},
        {", run", 1, {IE::RULE_PREVIOUS_PUNCTUATION, PUNCT_COMMA, 0, u""}, true},
        {"run ,", 0, {IE::RULE_NEXT_PUNCTUATION, PUNCT_COMMA, 0, u""}, true},
        {"run | ,", 0, {IE::RULE_NEXT_PUNCTUATION, PUNCT_COMMA, 0, u""}, false},
        {"a/p , run", 2, {IE::RULE_PUNCTUATION_AFTER_WORD, PUNCT_COMMA, POS_PREPOSITION, u""}, true},
        {", run", 1, {IE::RULE_PUNCTUATION_AFTER_WORD, PUNCT_COMMA, POS_PREPOSITION, u""}, false},
        {"running", 0, {IE::RULE_SUFFIX, 0, 0, u"ing"}, true},
        {"ing", 0, {IE::RULE_SUFFIX, 0, 0, u"ing"}, true},
        {"in", 0, {IE::RULE_SUFFIX, 0, 0, u"ing"}, false},
        {"run", 0, {IE::RULE_SUFFIX, 0, 0, u""}, false},
        {"to run", 1, {IE::RULE_PREVIOUS_TEXT, 0, 0, u"to"}, true},
        {"To run", 1, {IE::RULE_PREVIOUS_TEXT, 0, 0, u"To"}, false},
        {"run it", 0, {IE::RULE_NEXT_TEXT, 0, 0, u"it"}, true},
        // Kind 8: the walk stops at the window's first token and tests it.
        {"a/p run", 1, {IE::RULE_SKIP_BACK, POS_VERB, POS_PREPOSITION, u""}, true},
        {"a/p b/v c/v run", 3, {IE::RULE_SKIP_BACK, POS_VERB, POS_PREPOSITION, u""}, true},
        {"run", 0, {IE::RULE_SKIP_BACK, POS_VERB, POS_PREPOSITION, u""}, false},
        {"a/p | b/v run", 2, {IE::RULE_SKIP_BACK, POS_VERB, POS_PREPOSITION, u""}, false},
        {"run b/v c/v a/p", 0, {IE::RULE_SKIP_FORWARD, POS_VERB, POS_PREPOSITION, u""}, true},
        {"run", 0, {IE::RULE_SKIP_FORWARD, POS_VERB, POS_PREPOSITION, u""}, false},
        {"run x", 0, {10, 0, 0, u""}, false},
    };
    for (const Case& c : cases) {
        Phrases phrases(c.spec);
        const TokenListWindow window = phrases.Window();
        // The index is cast to int because a token position is reached by adding a signed offset
        // to the iterator.
        EXPECT_EQ(IE::RuleApply(Rule(true, {c.condition}), window.TokensBegin() + static_cast<int>(c.index), window),
                  c.holds)
            << c.spec << " kind " << c.condition.kind;
    }
    Phrases empty("run");
    // A rule without conditions holds everywhere, whatever its verdict.
    EXPECT_TRUE(IE::RuleApply(Rule(false, {}), empty.Window().TokensBegin(), empty.Window()));
    // With no rules the default passed as last argument, here true, is the answer.
    EXPECT_TRUE(IE::RuleSystemApply({}, empty.Window().TokensBegin(), empty.Window(), true));
    // Both rules hold, so the first in the list decides: false, although the second rule and the
    // default say true.
    EXPECT_FALSE(IE::RuleSystemApply({Rule(false, {}), Rule(true, {})}, empty.Window().TokensBegin(),
                                     empty.Window(), true));
}

TEST(VerbDisambiguation, Verdicts)
{
    struct Case {
        const char* spec;
        std::vector<bool> verbs;
    };
    // Empty rule list: ambiguous words stay (default false), ambiguous verbs
    // become verbs (default true); a word both ambiguous word and verb uses
    // default false; exception verbs and words already verbs are left alone;
    // a capitalised ambiguous verb mid-sentence is decided by its list.
    const Case cases[] = {
        {"they run", {false, false}},
        {"they walk", {false, true}},
        {"they both", {false, false}},
        {"they Walk", {false, true}},
        {"being walk/v", {false, true}},
    };
    for (const Case& c : cases) {
        Phrases phrases(c.spec);
        // The verdicts are written as flags on the tokens of the list, so they are read back from
        // there and not from a return value.
        IE::Disambiguate(phrases.Window(), phrases.context);
        for (std::uint32_t i = 0; i < c.verbs.size(); ++i)
            EXPECT_EQ(phrases.list[i].IsPartOfSpeechType(POS_VERB), c.verbs[i]) << c.spec << " token " << i;
    }
    // Rules see the verb flags set on earlier tokens.
    Phrases chained("walk walk");
    IE::Disambiguate(chained.Window(), chained.context);
    EXPECT_TRUE(chained.list[1].IsPartOfSpeechType(POS_VERB));
    // With the markers' form, the marker map is filled too (empty here).
    Rhetoric::MarkerMap markers;
    IE::Disambiguate(chained.Window(), chained.context, markers);
    EXPECT_TRUE(markers.empty());
}

// ---- Noun phrases ----------------------------------------------------------------------------------------

std::vector<std::u16string> Keys(const IE::NounPhraseMap& map)
{
    // The expected lists below are in ascending order because the map is walked in the order of
    // its keys.
    std::vector<std::u16string> keys;
    for (const auto& entry : map)
        keys.push_back(entry.first);
    return keys;
}

TEST(NounPhraseExtraction, RunsHeadsAndMiddleWords)
{
    // The verb closes a run of three words, which gives 3 + 2 + 1 = 6 sub-runs. The head flag goes
    // to the single word at the end of the run in English; with French, further down, it goes to
    // the first word.
    Phrases english("big red car goes/v .");
    auto map = english.NounPhrases();
    EXPECT_EQ(Keys(map), (std::vector<std::u16string>{u"big", u"big red", u"big red car", u"car", u"red", u"red car"}));
    for (const auto& [key, phrase] : map)
        EXPECT_EQ(phrase.GetHeadFlag(), key == u"car") << Vorsk::Testing::Utf8(key);
    for (std::uint32_t i = 0; i < 3; ++i)
        EXPECT_TRUE(english.list[i].IsType(TYPE_NOUNPHRASE));
    EXPECT_FALSE(english.list[3].IsType(TYPE_NOUNPHRASE));
    // An alias holds the first token, the token after the last, and the sentence: tokens 0 to 2 of
    // sentence 0.
    EXPECT_EQ(map.at(u"big red car")[0], BaseNounPhrase::BaseNounPhraseAlias(0, 3, 0));

    Phrases french("big red car goes/v .", Vorsk::LANGUAGE_FRENCH);
    map = french.NounPhrases();
    for (const auto& [key, phrase] : map)
        EXPECT_EQ(phrase.GetHeadFlag(), key == u"big") << Vorsk::Testing::Utf8(key);

    // Eight content words with the limit 7.
    Phrases eight("w1 w2 w3 w4 w5 w6 w7 w8");
    map = eight.NounPhrases();
    EXPECT_TRUE(map.count(u"w1 w2 w3 w4 w5 w6 w7"));
    // The limit cuts the length of a phrase, not the run, so the seven words starting at w2 are
    // found as well.
    EXPECT_TRUE(map.count(u"w2 w3 w4 w5 w6 w7 w8"));
    EXPECT_FALSE(map.count(u"w1 w2 w3 w4 w5 w6 w7 w8"));
    EXPECT_EQ(map.size(), 35u);  // 8 + 7 + ... + 2 sub-runs of at most 7 words

    Phrases bank("bank of/m England .");
    // A middle word may stand inside a phrase but not at its edge, so neither "bank of" nor "of
    // england" appears.
    EXPECT_EQ(Keys(bank.NounPhrases()), (std::vector<std::u16string>{u"bank", u"bank of england", u"england"}));
    Phrases endsInMiddle("the/p bank of/m the/p river");
    // "the" closes the run while "of" is its last word; the dangling middle word is dropped and
    // "bank" remains.
    EXPECT_EQ(Keys(endsInMiddle.NounPhrases()), (std::vector<std::u16string>{u"bank", u"river"}));
    Phrases leading("of/m bank .");
    EXPECT_EQ(Keys(leading.NounPhrases()), (std::vector<std::u16string>{u"bank"}));

    // e-mail in one word: one phrase over three tokens; with spaces the dash
    // ends the run.
    Phrases joined("write/v e ~ - ~ mail .");
    map = joined.NounPhrases();
    ASSERT_EQ(Keys(map), (std::vector<std::u16string>{u"e-mail"}));
    // Token 0 is the verb, so the compound covers tokens 1 to 3. Its parts do not appear as
    // phrases of their own.
    EXPECT_EQ(map.at(u"e-mail")[0], BaseNounPhrase::BaseNounPhraseAlias(1, 4, 0));
    // Two letters are used here because a one-letter word would give no phrase and hide the effect
    // of the dash.
    Phrases apart("write/v ee - mail .");
    EXPECT_EQ(Keys(apart.NounPhrases()), (std::vector<std::u16string>{u"ee", u"mail"}));

    // One-letter words and flagged words close the run; a sentence change
    // closes it without a head flag.
    Phrases letters("big a car");
    EXPECT_EQ(Keys(letters.NounPhrases()), (std::vector<std::u16string>{u"big", u"car"}));
    Phrases sentences("bank of/m England | river");
    map = sentences.NounPhrases();
    // The phrase itself is kept when the sentence changes; what is lost is the head flag on
    // "england", checked next.
    EXPECT_TRUE(map.count(u"bank of england"));
    EXPECT_FALSE(map.at(u"england").GetHeadFlag());

    Phrases spelling("Internet . internet . INTERNET .");
    // Three spellings share one key, and the lower-case one wins over both the capitalised and the
    // all-capital form.
    EXPECT_EQ(spelling.NounPhrases().at(u"internet").GetBestCapitalization(), u"internet");
    Phrases empty("");
    EXPECT_TRUE(empty.NounPhrases().empty());
}

// ---- Key phrases ---------------------------------------------------------------------------------------

StemmedNounPhrase Stemmed(const std::u16string& text, std::uint32_t occurrences, std::uint32_t first,
                          std::uint32_t size = 1, bool head = false)
{
    StemmedNounPhrase phrase;
    phrase.SetBestCapitalization(text);
    // Occurrences are placed 50 tokens apart: three of them starting at 20 lie at 20, 70 and 120,
    // so they never overlap.
    for (std::uint32_t i = 0; i < occurrences; ++i)
        phrase.Add(first + 50 * i, first + 50 * i + size, 0);
    phrase.SetFirstOccurence(first);
    phrase.SetSize(size);
    phrase.SetHeadFlag(head);
    return phrase;
}

TEST(KeyPhraseSelection, Scores)
{
    const KB::KeyPhraseParams english{3.8, 3.9, 3.2, 100, 6.5, 954, 1.0, 1.1, 8, 2.7};
    IE::StemMap stems;
    stems[u"thrice"] = Stemmed(u"thrice", 3, 20);
    stems[u"once"] = Stemmed(u"once", 1, 20);
    stems[u"head"] = Stemmed(u"head", 3, 20, 1, true);
    stems[u"late"] = Stemmed(u"late", 2, 960);
    stems[u"two words"] = Stemmed(u"two words", 2, 10, 2);
    // Three occurrences, first seen at token 20 and so early in the text, give 3 * 6.5 = 19.5.
    EXPECT_DOUBLE_EQ(IE::GetBasicScore(stems.find(u"thrice"), english, true), 19.5);
    // A phrase seen once gets no early factor, although it also starts at token 20.
    EXPECT_DOUBLE_EQ(IE::GetBasicScore(stems.find(u"once"), english, true), 1.0);
    // The head flag multiplies by 2.7, giving 52.65. With the last argument false, as in the next
    // check, the flag has no effect.
    EXPECT_DOUBLE_EQ(IE::GetBasicScore(stems.find(u"head"), english, true), 19.5 * 2.7);
    EXPECT_DOUBLE_EQ(IE::GetBasicScore(stems.find(u"head"), english, false), 19.5);
    // The first occurrence at 960 lies past the parameter 954, so two occurrences count 2 * 1.0.
    EXPECT_DOUBLE_EQ(IE::GetBasicScore(stems.find(u"late"), english, true), 2.0);
    // The boosted score of two words multiplies further by 3.8: 2 * 6.5 * 3.8 = 49.4, the figure
    // that the next test meets again.
    EXPECT_DOUBLE_EQ(IE::GetBoostedScore(stems.find(u"two words"), english), 2 * 6.5 * 3.8);
}

TEST(KeyPhraseSelection, ExpansionsDuplicatesFiltersAndSelection)
{
    // A two-word phrase seen twice from token 10 replaces its word (13.0)
    // with 49.4; the other word of it becomes a duplicate and goes.
    Phrases phrases("x");
    IE::StemMap stems;
    stems[u"bank"] = Stemmed(u"bank", 2, 10);
    stems[u"river"] = Stemmed(u"river", 2, 11);
    stems[u"bank river"] = Stemmed(u"bank river", 2, 10, 2);
    stems[u"solo"] = Stemmed(u"solo", 1, 300);
    IE::WorkingSet set;
    const auto& parameters = phrases.knowledge.KeyPhraseParameters();
    IE::KeyPhraseAlgorithmCreateSet(phrases.context, stems, set, parameters);
    // Only the single words enter the set: bank and river with 13.0 each, and solo with 1.0. The
    // two-word phrase waits among the stems until expansions are looked for.
    ASSERT_EQ(set.size(), 3u);
    EXPECT_EQ(set.begin()->stem->first, u"river");  // ties: the word first seen later first
    IE::KeyPhraseAlgorithmFindExpansions(stems, set, parameters);
    EXPECT_DOUBLE_EQ(set.begin()->score, 49.4);
    EXPECT_EQ(set.begin()->expansion->first, u"bank river");
    // Duplicates can be recognised only after the expansion step has tied bank and river to the
    // same phrase, so the calls keep this order.
    const double average = IE::KeyPhraseAlgorithmRemoveDuplicates(phrases.context, set);
    ASSERT_EQ(set.size(), 2u);
    // The returned average is over the lengths of the remaining texts: "bank river" has 10
    // characters and "solo" has 4, which makes 7.
    EXPECT_DOUBLE_EQ(average, (10.0 + 4.0) / 2);

    // The bound on the working set: the lowest scores go, the earliest seen
    // first among them.
    phrases.context.NumWorkingNounPhrases(2);
    IE::WorkingSet bounded;
    IE::StemMap many;
    many[u"a1"] = Stemmed(u"a1", 1, 200);
    many[u"a2"] = Stemmed(u"a2", 1, 300);
    many[u"a3"] = Stemmed(u"a3", 1, 400);
    IE::KeyPhraseAlgorithmCreateSet(phrases.context, many, bounded, parameters);
    // All three words were seen once and tie on score, so a limit of 2 drops a1, the one seen
    // first.
    ASSERT_EQ(bounded.size(), 2u);
    EXPECT_EQ(bounded.begin()->stem->first, u"a3");
    EXPECT_EQ(std::next(bounded.begin())->stem->first, u"a2");

    // The filter's tests.
    const auto& context = phrases.context;
    // An answer of true filters the phrase out. The first row matches the word list and "careless"
    // the suffix rule, while a capital letter or a second word keeps a phrase from counting as an
    // adjective.
    EXPECT_TRUE(IE::KeyPhraseAdjectiveTest(context, u"green", u"green", 1));
    EXPECT_FALSE(IE::KeyPhraseAdjectiveTest(context, u"Green", u"green", 1));
    EXPECT_TRUE(IE::KeyPhraseAdjectiveTest(context, u"careless", u"careless", 1));
    EXPECT_FALSE(IE::KeyPhraseAdjectiveTest(context, u"green car", u"green car", 2));
    // Six capitals are enough and five are not. In "NEW YORK" the capitals are counted across the
    // space.
    EXPECT_TRUE(IE::KeyPhraseAllCapTest(u"NASAAA"));
    EXPECT_TRUE(IE::KeyPhraseAllCapTest(u"NEW YORK"));
    EXPECT_FALSE(IE::KeyPhraseAllCapTest(u"NASAA"));
    EXPECT_TRUE(IE::KeyPhraseStopPhraseTest(context, u"thing"));
    EXPECT_FALSE(IE::KeyPhraseProperNameTest(context, u"Paris"));
    // The proper-name test answers false until this setting is on, whatever the spelling; after
    // that a capital first letter decides.
    phrases.context.IgnoreEntitiesInKeyPhrases(true);
    EXPECT_TRUE(IE::KeyPhraseProperNameTest(context, u"Paris"));
    EXPECT_FALSE(IE::KeyPhraseProperNameTest(context, u"paris"));
    EXPECT_FALSE(IE::KeyPhraseRankLengthTest(u"ab", 10, 9, parameters, false));
    EXPECT_TRUE(IE::KeyPhraseRankLengthTest(u"ab", 10, 8, parameters, false));
    EXPECT_TRUE(IE::KeyPhraseRankLengthTest(u"ab", 10, 9, parameters, true));
}

TEST(KeyPhraseSelection, WholeSegments)
{
    // Only phrases of two or more words: no key phrase.
    Phrases multi("x");
    IE::NounPhraseMap map;
    NounPhrase pair;
    pair.SetBestCapitalization(u"red car");
    // The phrase claims tokens 0 and 1 although the list holds one token. That does no harm here,
    // as no word enters the working set and nothing gets marked.
    pair.Add(0, 2, 0);
    map[u"red car"] = pair;
    std::vector<KeyPhrase> keyPhrases;
    IE::ExtractKeyPhrases(multi.Window(), multi.context, map, keyPhrases);
    EXPECT_TRUE(keyPhrases.empty());

    Phrases text("engine power . engine power . green grass . ENGINE | ZEBRA");
    const auto nounPhrases = text.NounPhrases();
    // The noun phrases come from the same list and must be extracted first, since their token
    // ranges are what the key phrases mark.
    IE::ExtractKeyPhrases(text.Window(), text.context, nounPhrases, keyPhrases);
    std::vector<std::u16string> chosen;
    for (const KeyPhrase& keyPhrase : keyPhrases)
        chosen.push_back(keyPhrase.GetBestCapitalization());
    // "engine power" represents both of its words (and ENGINE, one stem with
    // engine), "green grass" both of its own; ZEBRA has five capitals only.
    EXPECT_EQ(chosen, (std::vector<std::u16string>{u"engine power", u"green grass", u"ZEBRA"}));
    for (const KeyPhrase& keyPhrase : keyPhrases)
        for (const auto* alias = keyPhrase.AliasBegin(); alias != keyPhrase.AliasEnd(); ++alias)
            for (std::uint32_t t = alias->StartToken(); t < alias->EndToken(); ++t)
                EXPECT_TRUE(text.list[t].IsType(TYPE_KEYPHRASE));
    // Token 2 is the period between two occurrences, which belongs to no phrase.
    EXPECT_FALSE(text.list[2].IsType(TYPE_KEYPHRASE));

    // The training parameters replace the language's weights.
    KB::KeyPhraseParams zero;
    // The new weights reach the knowledge object through the context. Here that is the fixture's
    // own object, so no other test sees the change.
    IE::SetTrainingParameters(text.context, zero);
    EXPECT_EQ(text.knowledge.KeyPhraseParameters(), zero);
}

// ---- Merging ---------------------------------------------------------------------------------------------

std::vector<KeyPhrase> Segment(std::initializer_list<const char16_t*> texts)
{
    // Only the spelling is filled in, since merging works from the text and from the place a
    // phrase has in its segment.
    std::vector<KeyPhrase> segment;
    for (const char16_t* text : texts) {
        KeyPhrase keyPhrase;
        keyPhrase.SetBestCapitalization(text);
        segment.push_back(keyPhrase);
    }
    return segment;
}

TEST(KeyPhraseMerging, StemsOrderAndScores)
{
    std::u16string stem;
    MergeKeyPhrases::StemMultiWord(u"Networks", Vorsk::LANGUAGE_ENGLISH, stem);
    EXPECT_EQ(stem, u"networ");
    struct Case {
        const char16_t* text;
        Vorsk::LANGUAGE language;
        const char16_t* stem;
    };
    // The language decides which endings go: the German word keeps its "es", while the French and
    // Spanish ones lose their plural s. Words of one phrase are stemmed one by one and joined by
    // an underscore.
    const Case cases[] = {
        {u"Hauses", Vorsk::LANGUAGE_GERMAN, u"hauses"},
        {u"maisons", Vorsk::LANGUAGE_FRENCH, u"maison"},
        {u"ordinateurs", Vorsk::LANGUAGE_FRENCH, u"ordinate"},
        {u"big cars", Vorsk::LANGUAGE_ENGLISH, u"big_car"},
        // Listed accents stay (0x55 keeps them).
        {u"\u00c9t\u00e9s", Vorsk::LANGUAGE_SPANISH, u"\u00e9t\u00e9"},
    };
    for (const Case& c : cases) {
        MergeKeyPhrases::StemMultiWord(c.text, c.language, stem);
        EXPECT_EQ(stem, c.stem) << Vorsk::Testing::Utf8(c.text);
    }

    VorskLanguage::NoStemming stemmer;
    VorskLanguage::StopWords stopWords;
    Context context(Vorsk::LANGUAGE_ENGLISH, stemmer, stopWords, nullptr);
    std::vector<MergeKeyPhrases::KeyPhrase> merged;
    // Both words have the same stem, so one entry comes out, carrying the spelling from the later
    // segment.
    MergeKeyPhrases::Merge({Segment({u"Networks"}), Segment({u"networking"})}, merged, context);
    ASSERT_EQ(merged.size(), 1u);
    EXPECT_EQ(merged[0].Text, u"networking");
    // Scores are divided by 1.02 times the highest one, so the best phrase ends at about 0.98 and
    // stays below 1.
    EXPECT_DOUBLE_EQ(merged[0].Score, 1 / 1.02);

    std::set<std::u16string> seen;
    MergeKeyPhrases::Attributes attributes;
    // Empty segments still count when segments are numbered, so the first "alpha" belongs to
    // segment 2 and not to segment 0.
    std::vector<std::vector<KeyPhrase>> segments = {Segment({}), Segment({}), Segment({u"alpha"}), Segment({}),
                                                    Segment({u"a", u"b", u"c", u"d", u"e", u"alpha", u"alphas"})};
    MergeKeyPhrases::ExtractAttributes(segments, Vorsk::LANGUAGE_ENGLISH, seen, attributes);
    // An occurrence is a segment number and the place within it, both from 0. "alphas", one place
    // behind "alpha" in the last segment, adds no third occurrence.
    EXPECT_EQ(attributes.at(u"alpha").occurrences,
              (std::vector<MergeKeyPhrases::Occurrence>{{2, 0}, {4, 5}}));

    // Merge adds to the vector it is given, so earlier results must be cleared before the sizes
    // below can hold.
    merged.clear();
    MergeKeyPhrases::Merge({Segment({u"one", u"two"}), Segment({u"three"})}, merged, context);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].Text, u"one");
    EXPECT_EQ(merged[1].Text, u"two");
    // "three" leads its own segment but still comes after "two" from the segment before it.
    EXPECT_EQ(merged[2].Text, u"three");

    merged.clear();
    MergeKeyPhrases::Merge({Segment({u"one", u"two", u"three"})}, merged, context);
    // With three phrases in the segment, the raw scores by place are log10(3) + 1, log10(2) + 1
    // and log10(1) + 1 = 1. Dividing by d, about 1.507, gives roughly 0.980, 0.864 and 0.664.
    const double d = (std::log10(3.0) + 1) * 1.02;
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_DOUBLE_EQ(merged[0].Score, (std::log10(3.0) + 1) / d);
    EXPECT_DOUBLE_EQ(merged[1].Score, (std::log10(2.0) + 1) / d);
    EXPECT_DOUBLE_EQ(merged[2].Score, 1 / d);

    // A full output vector receives nothing.
    context.NumKeyPhrases(3);
    MergeKeyPhrases::Merge({Segment({u"four"})}, merged, context);
    EXPECT_EQ(merged.size(), 3u);
    std::vector<MergeKeyPhrases::KeyPhrase> none;
    // Without segments there is no highest score to divide by, and the result is simply empty.
    MergeKeyPhrases::Merge({}, none, context);
    EXPECT_TRUE(none.empty());
}

// ---- Real texts ---------------------------------------------------------------------------------------------

// Key phrases of each text, in a list kept in memory or spilled, with the
// merged result; the chosen phrases' occurrences lie on TYPE_KEYPHRASE tokens.
std::vector<std::u16string> KeyPhrasesOf(const LanguageTestTexts::Text& text, std::uint32_t memoryLimit)
{
    // Static, so one stemmer and one stop word list serve all calls and outlive each context that
    // refers to them.
    static const VorskLanguage::Stemmy301 stemmer;
    static const VorskLanguage::StopWords stopWords;
    Context context(text.language, stemmer, stopWords, nullptr);
    context.ProcessingRules(31);
    // The limit decides whether the tokens stay in memory or are spilled, so it has to be set
    // before the list is filled.
    context.TokenListMaxMemoryForTokens(memoryLimit);
    TokenList list;
    Tokenizer::Tokenize(text.text, context, list);
    std::vector<std::vector<KeyPhrase>> segments;
    std::vector<std::u16string> result;
    // Windows of whole sentences of about 2000 tokens.
    std::uint32_t begin = 0;
    while (begin < list.TokenCount()) {
        std::uint32_t end = std::min(list.TokenCount(), begin + 2000);
        // Moves the end forward to the next sentence change. If tokens 1999 and 2000 share a
        // sentence, the window takes in 2000 and goes on. end is greater than begin here, so
        // list[end - 1] exists.
        while (end < list.TokenCount() && list[end].SentenceNumber() == list[end - 1].SentenceNumber())
            ++end;
        const TokenListWindow window(list, list.TokensBegin() + static_cast<int>(begin),
                                     list.TokensBegin() + static_cast<int>(end));
        Rhetoric::MarkerMap markers;
        // Verbs must be settled before noun phrases are extracted, because a verb closes a run of
        // words.
        IE::Disambiguate(window, context, markers);
        IE::NounPhraseMap nounPhrases;
        IE::ExtractNounPhrases(window, context, nounPhrases);
        context.NumKeyPhrases(30);
        std::vector<KeyPhrase> keyPhrases;
        IE::ExtractKeyPhrases(window, context, nounPhrases, keyPhrases);
        for (const KeyPhrase& keyPhrase : keyPhrases) {
            for (const auto* alias = keyPhrase.AliasBegin(); alias != keyPhrase.AliasEnd(); ++alias) {
                // Aliases count tokens from the start of the window, so they are bounded by its
                // length, and begin is added to find the token in the whole list.
                EXPECT_LE(alias->EndToken(), end - begin);
                for (std::uint32_t t = alias->StartToken(); t < alias->EndToken(); ++t)
                    EXPECT_TRUE(list[begin + t].IsType(TYPE_KEYPHRASE)) << text.name;
            }
            result.push_back(keyPhrase.GetBestCapitalization());
        }
        // The phrases are moved out only after the loop above has read them.
        segments.push_back(std::move(keyPhrases));
        begin = end;
    }
    // Up to here each window could give 30 phrases; the merged list of the whole text is held to
    // 15.
    context.NumKeyPhrases(15);
    std::vector<MergeKeyPhrases::KeyPhrase> merged;
    MergeKeyPhrases::Merge(segments, merged, context);
    for (const auto& keyPhrase : merged) {
        EXPECT_GT(keyPhrase.Score, 0.0) << text.name;
        // The best phrase lies exactly at 1 / 1.02, so a tiny margin allows for rounding.
        EXPECT_LE(keyPhrase.Score, 1 / 1.02 + 1e-12) << text.name;
        // The prefix keeps merged phrases apart from those of the windows, since both end up in
        // one flat list that is compared as a whole.
        result.push_back(u"merged:" + keyPhrase.Text);
    }
    return result;
}

TEST(KeyPhrasesRealTexts, ChosenMergedAndRepeatable)
{
    std::size_t chosen = 0;
    for (const LanguageTestTexts::Text& text : LanguageTestTexts::RealTexts()) {
        // A second run, over a spilled list, gives the same phrases.
        const auto first = KeyPhrasesOf(text, 4194304);
        // The same text runs once with about 4 MB and once with 64 KB for tokens. Equal lists show
        // that spilling changes neither the phrases nor their order.
        EXPECT_EQ(KeyPhrasesOf(text, 65536), first) << text.name;
        chosen += first.size();
    }
    // Two empty results would also be equal, so the total makes sure that phrases were really
    // found.
    EXPECT_GT(chosen, 500u);
}

} // namespace KeyPhrasesTests
