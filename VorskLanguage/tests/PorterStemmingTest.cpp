// The Porter stemmer: the cases of its rule-table form, its gate, the
// phrase form, and the whole Porter vocabulary of snowball-data beside the
// reference algorithm's stems. The test keeps its own rule-table Porter
// whose five deviations from the reference can be switched off: with them
// on it must stem every word as the product does, with them off as the
// reference does.

#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskPorterStemming.h>

#include <Platform/Utf8.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using VorskLanguage::PorterStemming;

// Checks PorterStemming in three ways: against fixed word pairs, against words that must come back
// unchanged, and against a word list read in step with its expected stems. PorterStem starts from
// a filled output string, so a stemmer that appends to it or leaves it alone is caught.
// ReferencePorter stands beside the product in the last test, built once with the default
// PorterDeviations and once with all of them off. Its Step runs an ordered rule list against the
// end of the word, so the order of steps in Stem and of rules within a step decides the result.
std::u16string PorterStem(const std::u16string& word)
{
    std::u16string out = u"previous content";
    PorterStemming().StemWord(word, out);
    return out;
}

TEST(PorterStemming, StemsTheDesignedCases)
{
    // The pairs exercise whole chains of steps. "generalizations" loses its s, then goes through
    // "generalize" and "general" to "gener", while "hopping" gives up its doubled p and "hoping"
    // gets an e back.
    const struct {
        const char16_t* word;
        const char16_t* stem;
    } cases[] = {
        {u"connections", u"connect"}, {u"ponies", u"poni"},     {u"hopping", u"hop"},     {u"hoping", u"hope"},
        {u"relational", u"relat"},    {u"connected", u"connect"}, {u"generalizations", u"gener"},
        {u"caresses", u"caress"},     {u"agreed", u"agre"},     {u"happy", u"happi"},     {u"digitizer", u"digit"},
        {u"rolling", u"roll"},    {u"filing", u"file"},     {u"hopeful", u"hope"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PorterStem(c.word), c.stem) << Vorsk::Testing::Utf8(c.word);
}

TEST(PorterStemming, LeavesWordsOutsideTheGate)
{
    // One letter over the longest word that is stemmed. The other words fail through length below
    // five, a capital, a non-ASCII letter or a hyphen.
    const std::u16string letters64(64, u'a');
    for (const std::u16string& word : {std::u16string(u"cats"), std::u16string(u"Running"), std::u16string(u""),
                                       std::u16string(u"na\u00EFve"), std::u16string(u"self-made"), letters64,
                                       std::u16string(u"x")})
        EXPECT_EQ(PorterStem(word), word) << Vorsk::Testing::Utf8(word);
    // 63 letters are inside the gate.
    EXPECT_EQ(PorterStem(std::u16string(60, u'b') + u"ies"), std::u16string(60, u'b') + u"i");
}

TEST(StemPhrase, KeepsEverySpace)
{
    const PorterStemming porter;
    // Runs of blanks, and blanks at either end, must survive as they are. The empty phrase must
    // also clear the stale output.
    const struct {
        const char16_t* phrase;
        const char16_t* stemmed;
    } cases[] = {
        {u"running  shoes", u"run  shoe"}, {u"", u""},          {u"connections", u"connect"},
        {u" running", u" run"},            {u"shoes ", u"shoe "}, {u"   ", u"   "},
    };
    for (const auto& c : cases) {
        std::u16string out = u"stale";
        porter.StemPhrase(c.phrase, out);
        EXPECT_EQ(out, c.stemmed) << Vorsk::Testing::Utf8(c.phrase);
    }
    std::u16string out;
    // Without stemming, capitals are kept along with both blanks.
    VorskLanguage::NoStemming().StemPhrase(u"Running  Shoes", out);
    EXPECT_EQ(out, u"Running  Shoes");
}

// ---- The test's own rule-table Porter ---------------------------------------

// The five places where the indexes' Porter differs from the reference.
struct PorterDeviations {
    // "freed" shows it: "eed" matches but "fr" has measure 0. When on, "ed" is tried next and
    // leaves "fre"; when off, the step ends and "freed" stays.
    bool shorterAfterFailedLonger = true;  // off: the first suffix that matches ends its step
    // For "devotion" the measure is 1 over "devo" but 2 over "devot", so only the reference
    // shortens it, to "devot".
    bool sionTionWithoutLetter = true;     // off: "ion" after s or t, measured with the letter
    // "controlling" first becomes "controll". "contro" has measure 1 and keeps both l's; "control"
    // has measure 2 and drops one.
    bool llMeasuredBeforeDouble = true;    // off: the measure takes the first l
    // A final "ss" survives the first step, so "fulnes" does not match "hopefulness". That word
    // then loses only "ness" and ends as "hopeful", where the reference reaches "hope".
    bool fulnesWithoutSecondS = true;      // off: "fulness"
    // The k is not among the eleven, so "trekked" ends as "trekk" when on and as "trek" when off.
    bool onlyElevenDoubles = true;         // off: every double but l, s, z
};

class ReferencePorter {
public:
    explicit ReferencePorter(const PorterDeviations& deviations) : m_Deviations(deviations) {}

    std::string Stem(std::string w) const
    {
        // The rule that turns "ss" into itself is needed: it fires and ends the step, so "caress"
        // does not lose an s to the last rule.
        Step(w, {{"sses", "ss", -1}, {"ies", "i", -1}, {"ss", "ss", -1}, {"s", "", -1}});
        // The index tells the endings apart: 0 is "eed", which needs no repair, while 1 and 2 mean
        // that "ed" or "ing" was cut off and the stem may need an e or lose a double.
        const int fired = Step(w, {{"eed", "ee", 0}, {"ed", "", -1, VOWEL}, {"ing", "", -1, VOWEL}});
        if (fired == 1 || fired == 2) {
            // The order of the tests matters, since Step and UndoDouble both change w. An e is
            // added only if neither did anything: "hop" from "hoping" becomes "hope", but "hopp"
            // just loses a p.
            if (Step(w, {{"at", "ate", -1}, {"bl", "ble", -1}, {"iz", "ize", -1}}) < 0 && !UndoDouble(w) &&
                Measure(w, w.size()) == 1 && Cvc(w, w.size()))
                w += 'e';
        }
        Step(w, {{"y", "i", -1, VOWEL}});
        // A longer suffix must stand before a shorter one that it ends with, as "ational" before
        // "tional" and "ization" before "ation", because the first rule that holds ends the step.
        Step(w, {{"ational", "ate", 0}, {"tional", "tion", 0}, {"enci", "ence", 0}, {"anci", "ance", 0},
                 {"izer", "ize", 0}, {"abli", "able", 0}, {"alli", "al", 0}, {"entli", "ent", 0}, {"eli", "e", 0},
                 {"ousli", "ous", 0}, {"ization", "ize", 0}, {"ation", "ate", 0}, {"ator", "ate", 0},
                 {"alism", "al", 0}, {"iveness", "ive", 0},
                 {m_Deviations.fulnesWithoutSecondS ? "fulnes" : "fulness", "ful", 0}, {"ousness", "ous", 0},
                 {"aliti", "al", 0}, {"iviti", "ive", 0}, {"biliti", "ble", 0}});
        Step(w, {{"icate", "ic", 0}, {"ative", "", 0}, {"alize", "al", 0}, {"iciti", "ic", 0}, {"ical", "ic", 0},
                 {"ful", "", 0}, {"ness", "", 0}});
        std::vector<Rule> step4 = {{"al", "", 1},   {"ance", "", 1}, {"ence", "", 1},  {"er", "", 1},
                                   {"ic", "", 1},   {"able", "", 1}, {"ible", "", 1},  {"ant", "", 1},
                                   {"ement", "", 1}, {"ment", "", 1}, {"ent", "", 1}};
        if (m_Deviations.sionTionWithoutLetter) {
            // The s or t is part of the suffix here, so it is left out of the measure and has to
            // be put back by the replacement.
            step4.push_back({"sion", "s", 1});
            step4.push_back({"tion", "t", 1});
        } else {
            step4.push_back({"ion", "", 1, AFTER_S_OR_T});
        }
        for (const char* s : {"ou", "ism", "ate", "iti", "ous", "ive", "ize"})
            step4.push_back({s, "", 1});
        Step(w, step4);
        // One rule in the reference: (m > 1 or (m = 1 and not cvc)) e.
        if (m_Deviations.shorterAfterFailedLonger)
            Step(w, {{"e", "", 1}, {"e", "", -1, M1_NOT_CVC}});
        else
            Step(w, {{"e", "", -1, DROP_E}});
        if (m_Deviations.llMeasuredBeforeDouble)
            Step(w, {{"ll", "l", 1}});
        else if (w.size() >= 2 && w.compare(w.size() - 2, 2, "ll") == 0 && Measure(w, w.size() - 1) > 1)
            w.pop_back();
        return w;
    }

private:
    enum Condition { NONE, VOWEL, M1_NOT_CVC, AFTER_S_OR_T, DROP_E };
    struct Rule {
        std::string_view from, to;
        // The measure must be greater than this, not equal to it, so -1 sets no limit and 1 asks
        // for at least 2.
        int minMeasure;
        Condition condition = NONE;
    };

    // A y is a vowel after a consonant, as in "happy", and a consonant at the start or after a
    // vowel. The recursion walks back only through a run of y's.
    static bool Consonant(const std::string& w, std::size_t i)
    {
        if (std::strchr("aeiou", w[i]) != nullptr)
            return false;
        return w[i] != 'y' || i == 0 || !Consonant(w, i - 1);
    }
    // Counts the places in the first length letters where a consonant follows a vowel: "relat"
    // gives 2, for "el" and "at".
    static int Measure(const std::string& w, std::size_t length)
    {
        int m = 0;
        for (std::size_t i = 1; i < length; ++i)
            if (Consonant(w, i) && !Consonant(w, i - 1))
                ++m;
        return m;
    }
    // Tells whether the prefix ends in consonant, vowel, consonant, the last not w, x or y. "hop"
    // does; "snow" does not.
    static bool Cvc(const std::string& w, std::size_t length)
    {
        return length >= 3 && Consonant(w, length - 3) && !Consonant(w, length - 2) && Consonant(w, length - 1) &&
               std::strchr("wxy", w[length - 1]) == nullptr;
    }
    static bool HasVowel(const std::string& w, std::size_t length)
    {
        for (std::size_t i = 0; i < length; ++i)
            if (!Consonant(w, i))
                return true;
        return false;
    }

    // Drops one letter of a final double consonant and reports whether it did; w is untouched when
    // it returns false.
    bool UndoDouble(std::string& w) const
    {
        const std::size_t n = w.size();
        if (n < 2 || w[n - 1] != w[n - 2] || !Consonant(w, n - 1))
            return false;
        const char c = w[n - 1];
        const bool undone = m_Deviations.onlyElevenDoubles ? std::strchr("bdfgmnprtwx", c) != nullptr
                                                           : std::strchr("lsz", c) == nullptr;
        if (undone)
            w.pop_back();
        return undone;
    }

    // The index of the rule that fired, or -1.
    int Step(std::string& w, const std::vector<Rule>& rules) const
    {
        for (std::size_t r = 0; r < rules.size(); ++r) {
            const Rule& rule = rules[r];
            const std::size_t k = rule.from.size();
            // The length test comes first because the subtraction would wrap around for a word
            // shorter than the suffix.
            if (w.size() < k || std::string_view(w).substr(w.size() - k) != rule.from)
                continue;
            const std::size_t rest = w.size() - k;
            const int m = Measure(w, rest);
            // Most conditions narrow this result further, but DROP_E replaces it, so the
            // minMeasure in its rule has no effect.
            bool holds = m > rule.minMeasure;
            if (rule.condition == VOWEL)
                holds = holds && HasVowel(w, rest);
            else if (rule.condition == M1_NOT_CVC)
                holds = holds && m == 1 && !Cvc(w, rest);
            else if (rule.condition == DROP_E)
                holds = m > 1 || (m == 1 && !Cvc(w, rest));
            else if (rule.condition == AFTER_S_OR_T)
                holds = holds && rest > 0 && (w[rest - 1] == 's' || w[rest - 1] == 't');
            if (!holds) {
                if (m_Deviations.shorterAfterFailedLonger)
                    continue;
                return -1;
            }
            w.resize(rest);
            w.append(rule.to);
            return static_cast<int>(r);
        }
        return -1;
    }

    PorterDeviations m_Deviations;
};

TEST(PorterStemming, SnowballVocabularyWithAndWithoutTheDeviations)
{
    std::istringstream words(Vorsk::Testing::ReadFile(std::string(VORSK_SNOWBALL_DATA) + "/porter/voc.txt"));
    std::istringstream stems(Vorsk::Testing::ReadFile(std::string(VORSK_SNOWBALL_DATA) + "/porter/output.txt"));
    const ReferencePorter asIndexed(PorterDeviations{});
    const ReferencePorter reference(PorterDeviations{false, false, false, false, false});
    std::size_t total = 0, gated = 0, agree = 0, referenceAgrees = 0, productMismatches = 0;
    std::string word, expected;
    // The two files are paired by line alone, so line n of one must belong to line n of the other.
    while (std::getline(words, word) && std::getline(stems, expected)) {
        ++total;
        const std::u16string wide = Platform::WidenUtf8(word);
        const std::string product = Platform::NarrowToUtf8(PorterStem(wide));
        // Repeats the product's gate: 5 to 63 letters, all from a to z. Words outside it must come
        // back unchanged and are not compared with the expected stem.
        const bool inGate = word.size() >= 5 && word.size() <= 63 &&
                            word.find_first_not_of("abcdefghijklmnopqrstuvwxyz") == std::string::npos;
        if (!inGate) {
            ++gated;
            EXPECT_EQ(product, word);
            continue;
        }
        agree += product == expected;
        referenceAgrees += reference.Stem(word) == expected;
        // Every mismatch is counted for the check at the end, but only the first five are printed.
        if (asIndexed.Stem(word) != product && ++productMismatches <= 5)
            ADD_FAILURE() << word << ": the product gives " << product << ", the test's table " << asIndexed.Stem(word);
    }
    // No words read means no data, so the test is skipped before the fixed counts below could
    // fail.
    if (total == 0)
        GTEST_SKIP() << "snowball-data is not installed";
    std::printf("Porter: %zu words, %zu outside the gate; of the %zu others %zu agree with the reference, and %zu "
                "with the deviations switched off\n",
                total, gated, total - gated, agree, referenceAgrees);
    EXPECT_EQ(total, 30428u);
    EXPECT_EQ(gated, 3233u);
    // Of the 27195 words inside the gate, 368 get a stem other than the reference's; a change in
    // this count means that the product's stems have changed.
    EXPECT_EQ(agree, 26827u);
    EXPECT_EQ(referenceAgrees, total - gated);
    EXPECT_EQ(productMismatches, 0u);
}

} // namespace
