// Rhetorical markers and the shallow clause parser, on token lists built
// by the tests with a knowledge base of their own; and both over real texts.

#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskRhetoric.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenListWindow.h>
#include <VorskLanguage/VorskTokenizer.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <LanguageTestTexts.h>

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <vector>

namespace RhetoricTests {

using namespace VorskLanguage::Quorin;
namespace KB = VorskLanguage::Quorin::KnowledgeBaseImport;
using Marker = Rhetoric::RhetoricalMarker;
using Unit = Rhetoric::ClauseLikeUnit;
using Info = KB::RhetoricalInformation;

class MarkerKnowledge : public KB::Language {
public:
    MarkerKnowledge() { Init(); }

protected:
    void v_InitRhetoricalInformations(RhetoricalMap& map) override
    {
        map[u"as a result"] = Info{0, 0, 1, 0};
        map[u"as well"] = Info{0, 0, 2, 0};
        map[u"as"] = Info{0, 0, 1, 0};
        map[u"however"] = Info{0, 0, 1, 0};
        map[u"d'abord"] = Info{0, 0, 2, 0};
        map[u"too"] = Info{0, 0, 2, Info::ENDS_SENTENCE};
        map[u"it"] = Info{0, 0, STATUS_ANAPHORIC_16, 0};
        map[u"this"] = Info{0, 0, STATUS_ANAPHORIC_64, 0};
        map[u"but"] = Info{0, 0, 2, 0};
        map[u"so"] = Info{0, LINK_FOLLOWING, 1, 0};
        map[u"therefore"] = Info{MOBILITY_TO_COMMA, 0, 2, 0};
    }
    void v_InitPleonasmStateVerb(KB::WordSet& set) override { set.Insert(u"is"); }
    void v_InitPleonasmAttribute(KB::WordSet& set) override { set.Insert(u"clear"); }
    void v_InitSententialExpressions(KB::WordSet& set) override { set.Insert(u"as well as"); }
};

// A window's worth of tokens written as "text/flags" separated by blanks:
// flags m (marker word), v (verb), c (conjunction), a (adverb); ',', ';',
// '.', '?', '(', ')', '"' and '\'' are punctuation; "|" starts the next
// sentence. Word positions follow the tokenizer's rule.
class Built {
public:
    explicit Built(const std::string& spec, std::uint32_t memoryLimit = 4194304)
    {
        context.LanguageSpecificKnowledge(&knowledge);
        context.TokenListMaxMemoryForTokens(memoryLimit);
        list.SetLimits(context);
        std::istringstream words(spec);
        std::string word;
        std::uint32_t position = 0, sentence = 0, wordPos = 0;
        bool first = true;
        while (words >> word) {
            if (word == "|") {
                ++sentence;
                continue;
            }
            const std::size_t slash = word.find('/');
            const std::string text = word.substr(0, slash);
            const std::string flags = slash == std::string::npos ? "" : word.substr(slash + 1);
            const std::u16string raw(text.begin(), text.end());
            std::u16string canon = raw;
            for (char16_t& c : canon)
                if (c >= u'A' && c <= u'Z')
                    c = static_cast<char16_t>(c + 32);
            Token token;
            token.SetCopyOfTexts(raw, canon);
            const std::string punctuation = ",;.?()\"'";
            if (text.size() == 1 && punctuation.find(text[0]) != std::string::npos) {
                const std::uint32_t kinds[] = {PUNCT_COMMA,       PUNCT_SEMICOLON,    PUNCT_PERIOD, PUNCT_QUESTION,
                                               PUNCT_OPENBRACKET, PUNCT_CLOSEBRACKET, PUNCT_QUOTE,  PUNCT_APOSTROPHE};
                token.SetType(TYPE_PUNCTUATION, true);
                token.SetPunctuationType(kinds[punctuation.find(text[0])], true);
            } else {
                if (!first)
                    ++wordPos;
                token.SetType(TYPE_WORD, true);
                std::uint32_t pos = 0;
                for (const char flag : flags)
                    pos |= flag == 'm' ? POS_RHETORICAL_MARKER
                           : flag == 'v' ? POS_VERB
                           : flag == 'c' ? POS_CONJUNCTION
                           : flag == 'a' ? ADVERB
                                         : 0u;
                token.SetPartOfSpeechType(pos, true);
            }
            token.SetPositions(position, static_cast<std::uint32_t>(raw.size()), sentence, wordPos);
            position += static_cast<std::uint32_t>(raw.size()) + 1;
            list.Add(token);
            first = false;
        }
    }

    TokenListWindow Window() { return TokenListWindow(list); }
    TokenListWindow Window(std::uint32_t first, std::uint32_t end)
    {
        return TokenListWindow(list, list.TokensBegin() + static_cast<int>(first),
                               list.TokensBegin() + static_cast<int>(end));
    }
    Rhetoric::MarkerMap Markers()
    {
        Rhetoric::MarkerMap markers;
        Rhetoric::DisambiguateRhetoricalMarkers(Window(), context, markers);
        return markers;
    }
    Rhetoric::ClauseMap Clauses()
    {
        Rhetoric::ClauseMap clauses;
        Rhetoric::CoherenceProcessing(Window(), context, Markers(), clauses);
        return clauses;
    }

    VorskLanguage::NoStemming stemmer;
    VorskLanguage::StopWords stopWords;
    MarkerKnowledge knowledge;
    Context context{Vorsk::LANGUAGE_ENGLISH, stemmer, stopWords, nullptr};
    TokenList list;
};

TEST(RhetoricalMarkers, FoundAndDisambiguated)
{
    EXPECT_TRUE(Built("he runs however fast").Markers().empty());

    // "as a result" at 10: keys 10 to 12; the walk resumes at 13 ("however").
    Built result("w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 as/m a/m result/m however/m");
    const auto markers = result.Markers();
    ASSERT_EQ(markers.size(), 4u);
    for (std::uint32_t key = 10; key <= 12; ++key)
        EXPECT_EQ(markers.at(key), Marker(10, 12, 0, 0, 1)) << key;
    EXPECT_EQ(markers.at(13), Marker(13, 13, 0, 0, 1));

    // The longer candidate wins; a sentential expression is passed over.
    EXPECT_EQ(Built("as/m well/m").Markers().at(0), Marker(0, 1, 0, 0, 2));
    EXPECT_TRUE(Built("as/m well/m as/m").Markers().empty());

    // An apostrophe joins its neighbours without a space: the marker covers
    // one key and the walk resumes inside it.
    const auto apostrophe = Built("x d/m '/m abord/m y").Markers();
    ASSERT_EQ(apostrophe.size(), 1u);
    EXPECT_EQ(apostrophe.at(1), Marker(1, 1, 0, 0, 2));

    // A marker used sententially at a sentence end is not recorded.
    EXPECT_TRUE(Built("it works too/m .").Markers().empty());
    EXPECT_EQ(Built("too/m it works").Markers().size(), 1u);

    // A word of status 16 opening a pleonasm of three categories: nothing
    // recorded, the walk resumes three tokens later.
    const auto pleonasm = Built("it/m is/m clear/m however/m").Markers();
    ASSERT_EQ(pleonasm.size(), 1u);
    EXPECT_EQ(pleonasm.at(3).GetStartToken(), 3u);
    // Without the attribute it is a marker of its own.
    EXPECT_EQ(Built("it/m is/m here").Markers().at(0).GetStatus(), std::uint32_t{STATUS_ANAPHORIC_16});

    // A key already present keeps its marker.
    Built kept("however/m runs");
    Rhetoric::MarkerMap existing{{0, Marker(0, 0, 9, 9, 9)}};
    Rhetoric::DisambiguateRhetoricalMarkers(kept.Window(), kept.context, existing);
    EXPECT_EQ(existing.at(0), Marker(0, 0, 9, 9, 9));

    // A set stop flag ends the walk before the first marker.
    std::atomic<bool> stop{true};
    Context stopped(Vorsk::LANGUAGE_ENGLISH, kept.stemmer, kept.stopWords, &stop);
    stopped.LanguageSpecificKnowledge(&kept.knowledge);
    Rhetoric::MarkerMap none;
    Rhetoric::DisambiguateRhetoricalMarkers(kept.Window(), stopped, none);
    EXPECT_TRUE(none.empty());
}

using Units = std::vector<Unit>;

TEST(ClauseParser, Sentences)
{
    struct Case {
        const char* spec;
        Units units;
    };
    const Case cases[] = {
        // One sentence without marker: one unit of status 4.
        {"he runs fast .", {Unit(0, 3, 4, 0, 0)}},
        // An enumeration at the start: its comma opens nothing.
        {"red , green and/c blue are/v nice .", {Unit(0, 7, 4, 0, 0)}},
        // A leading incise, closed by its comma, stored before the clause.
        {"in town , the man runs/v .", {Unit(0, 2, 8, 0, 0), Unit(0, 6, 4, 0, 0)}},
        // Two verbless stretches: no incise at the start; the second one is.
        {"in town , at night , he runs/v .", {Unit(2, 5, 8, 0, 0), Unit(0, 8, 4, 0, 0)}},
        // A deferred marker closed at the next comma, and at the sentence end.
        {"so/m , he runs/v .", {Unit(0, 1, 1, 2, 0), Unit(2, 4, 4, 0, 0)}},
        {"so/m he runs/v .", {Unit(0, 3, 1, 4, 0)}},
        // A mid-sentence marker.
        {"he runs/v but/m she walks/v .", {Unit(0, 1, 4, 0, 0), Unit(2, 5, 2, 1, 0)}},
        // A mobile marker after a verb, with and without an earlier comma.
        {"he came/v , she runs/v therefore/m .", {Unit(0, 2, 4, 0, 0), Unit(3, 6, 2, 1, 0)}},
        {"she runs/v therefore/m .", {Unit(0, 3, 2, 4, 0)}},
        // Anaphore 1 before the first verb, kept.
        {"this/m works/v and/c this/m fails/v .", {Unit(0, 5, 4, 0, 1)}},
        // A marker inside brackets that close later is not handled; without
        // a closing bracket it is.
        {"he runs/v ( but/m fast ) today .", {Unit(0, 7, 4, 0, 0)}},
        {"he runs/v ( but/m fast today .", {Unit(0, 2, 4, 0, 0), Unit(3, 6, 2, 1, 0)}},
        // A semicolon closes and opens clauses.
        {"he runs/v ; she walks/v .", {Unit(0, 2, 4, 0, 0), Unit(3, 5, 4, 0, 0)}},
    };
    for (const Case& c : cases) {
        Built built(c.spec);
        const auto clauses = built.Clauses();
        ASSERT_EQ(clauses.size(), 1u) << c.spec;
        EXPECT_EQ(clauses.at(0), c.units) << c.spec;
    }
}

TEST(ClauseParser, WindowsLongSentencesAndTheMap)
{
    // Two sentences; a sentence number already in the map is kept.
    Built two("he runs/v . | but/m she walks/v .");
    Rhetoric::ClauseMap clauses{{1, Units{Unit(9, 9, 9, 9, 9)}}};
    Rhetoric::CoherenceProcessing(two.Window(), two.context, two.Markers(), clauses);
    ASSERT_EQ(clauses.size(), 2u);
    EXPECT_EQ(clauses.at(0), (Units{Unit(0, 2, 4, 0, 0)}));
    EXPECT_EQ(clauses.at(1), (Units{Unit(9, 9, 9, 9, 9)}));
    Rhetoric::ClauseMap fresh;
    Rhetoric::CoherenceProcessing(two.Window(), two.context, two.Markers(), fresh);
    EXPECT_EQ(fresh.at(1), (Units{Unit(3, 6, 2, 4, 0)}));

    // A window that starts and ends inside a sentence: the stretch before
    // the first boundary gives nothing; the sentence is stored at the
    // window's last token.
    Built inside("a b c ; d e f g h .");
    Rhetoric::ClauseMap cut;
    Rhetoric::CoherenceProcessing(inside.Window(1, 6), inside.context, Rhetoric::MarkerMap(), cut);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut.at(0), (Units{Unit(3, 4, 4, 0, 0)}));

    // A quote as the window's last token.
    Built quoted("he said/v \" yes \"");
    EXPECT_EQ(quoted.Clauses().at(0), (Units{Unit(0, 4, 4, 0, 0)}));

    // A sentence of 302 tokens is stored as one clause, its marker ignored.
    std::string longSpec = "start but/m";
    for (int i = 0; i < 299; ++i)
        longSpec += " w";
    longSpec += " .";
    Built longSentence(longSpec);
    EXPECT_EQ(longSentence.Clauses().at(0), (Units{Unit(0, 301, 4, 0, 0)}));
    // One token fewer and it is parsed.
    longSpec = "start but/m";
    for (int i = 0; i < 298; ++i)
        longSpec += " w";
    longSpec += " .";
    EXPECT_EQ(Built(longSpec).Clauses().at(0).size(), 2u);
}

TEST(RhetoricRealTexts, MarkersAndUnitsInTheirSentences)
{
    const VorskLanguage::NoStemming stemmer;
    const VorskLanguage::StopWords stopWords;
    std::size_t markersSeen = 0, unitsSeen = 0;
    for (const LanguageTestTexts::Text& text : LanguageTestTexts::RealTexts()) {
        Rhetoric::MarkerMap markers[2];
        Rhetoric::ClauseMap clauses[2];
        for (int spilled = 0; spilled < 2; ++spilled) {
            Context context(text.language, stemmer, stopWords, nullptr);
            context.ProcessingRules(31);
            context.TokenListMaxMemoryForTokens(spilled != 0 ? 65536 : 4194304);
            TokenList list;
            Tokenizer::Tokenize(text.text, context, list);
            const TokenListWindow window(list);
            Rhetoric::DisambiguateRhetoricalMarkers(window, context, markers[spilled]);
            Rhetoric::CoherenceProcessing(window, context, markers[spilled], clauses[spilled]);
            if (spilled != 0)
                continue;
            for (const auto& [key, marker] : markers[0]) {
                ASSERT_LE(marker.GetStartToken(), key) << text.name;
                ASSERT_GE(marker.GetEndToken(), key) << text.name;
                for (std::uint32_t k = marker.GetStartToken(); k <= marker.GetEndToken(); ++k)
                    ASSERT_EQ(markers[0].at(k), marker) << text.name;
            }
            for (const auto& [sentence, units] : clauses[0]) {
                for (const Unit& unit : units) {
                    ASSERT_LE(unit.GetStartToken(), unit.GetEndToken()) << text.name;
                    ASSERT_LT(unit.GetEndToken(), list.TokenCount()) << text.name;
                    ASSERT_EQ(list[unit.GetStartToken()].SentenceNumber(), sentence) << text.name;
                    ASSERT_EQ(list[unit.GetEndToken()].SentenceNumber(), sentence) << text.name;
                    ASSERT_NE(unit.GetStatus(), 0u) << text.name;
                }
            }
            markersSeen += markers[0].size();
            for (const auto& entry : clauses[0])
                unitsSeen += entry.second.size();
        }
        EXPECT_EQ(markers[0], markers[1]) << text.name;
        EXPECT_EQ(clauses[0], clauses[1]) << text.name;
    }
    EXPECT_GT(markersSeen, 100u);
    EXPECT_GT(unitsSeen, 1000u);
}

} // namespace RhetoricTests
