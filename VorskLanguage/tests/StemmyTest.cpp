// The suffix-table stemmers: the designed cases on the real tables, every
// rule kind on hand-made tries, the class table, and the sample rows of the
// designed tables, which the generated tables must hold verbatim.

#include <VorskLanguage/VorskStemmy.h>
#include <VorskLanguage/VorskStemmyImpl.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace {

using VorskLanguage::Language;
using VorskLanguage::StemmyImpl;
using VorskLanguage::StemmyRule;
using VorskLanguage::StemmySuffixNode;

// One rule written as in the designed tables: kind, p1..p6, s1..s4.
struct StemmyRuleText {
    unsigned kind;
    // May hold fewer than six numbers; the rest are filled with zeros, so {7, 0, 4, 4} becomes
    // 7,0,4,4,0,0.
    std::vector<unsigned> p;
    // May hold fewer than four strings; the rest become empty strings and not null pointers. An
    // unused string before a used one has to be written as u"" to keep the positions.
    std::vector<std::u16string> s;
};

// A trie made in the test from (key, rules) pairs; it owns everything its
// nodes point to.
class HandMadeTrie {
public:
    // Each key is entered from its last letter to its first, so "ness" becomes the path s, s, e, n
    // below the root, and suffixes with the same ending share nodes. A key given twice keeps the
    // rules of its last entry.
    HandMadeTrie(std::initializer_list<std::pair<std::u16string, std::vector<StemmyRuleText>>> suffixes)
    {
        for (const auto& [key, rules] : suffixes) {
            Branch* branch = &m_Tree;
            for (auto c = key.rbegin(); c != key.rend(); ++c)
                branch = &branch->children[*c];
            branch->rules = rules;
        }
        // All nodes are allocated before the first pointer is taken. Growing the vector during
        // Fill would move the nodes and leave the child pointers dangling.
        m_Nodes.resize(Count(m_Tree));
        // Index 0 is the root, so the first free place is 1.
        std::size_t next = 1;
        Fill(m_Tree, 0, 0, next);
    }

    // The reference and everything reached from it are valid only while this object lives.
    const StemmySuffixNode& Root() const { return m_Nodes[0]; }

private:
    // The build form of a node. The map keeps the children in ascending order of their letters,
    // and Fill lays them out in that same order.
    struct Branch {
        std::map<char16_t, Branch> children;
        std::vector<StemmyRuleText> rules;
    };

    // Counts the branch itself and everything below it, so a trie with the single key "ness" needs
    // 5 nodes: the root and four letters. Fill uses exactly that many places.
    static std::size_t Count(const Branch& branch)
    {
        std::size_t n = 1;
        for (const auto& [c, child] : branch.children)
            n += Count(child);
        return n;
    }

    // Children of a node are contiguous: they are placed before recursing.
    void Fill(const Branch& branch, char16_t character, std::size_t index, std::size_t& next)
    {
        StemmySuffixNode& node = m_Nodes[index];
        node.character = character;
        node.childCount = static_cast<std::uint16_t>(branch.children.size());
        node.ruleCount = static_cast<std::uint16_t>(branch.rules.size());
        // Taken before next moves on, so it points at the first of this node's children.
        node.children = branch.children.empty() ? nullptr : &m_Nodes[next];
        // An empty list is added even for a node without rules. The reference stays good through
        // the recursion because adding to the end of a deque doesn't move its elements.
        auto& rules = m_Rules.emplace_back();
        for (const StemmyRuleText& text : branch.rules) {
            StemmyRule rule{};
            rule.kind = static_cast<std::uint16_t>(text.kind);
            for (std::size_t i = 0; i < 6; ++i)
                rule.p[i] = static_cast<std::uint8_t>(i < text.p.size() ? text.p[i] : 0);
            // The rule keeps only a pointer, so the text has to stay in place. A short string
            // usually stores its letters inside the object itself, and moving it would break the
            // pointer.
            for (std::size_t i = 0; i < 4; ++i)
                rule.s[i] = m_Strings.emplace_back(i < text.s.size() ? text.s[i] : u"").c_str();
            rules.push_back(rule);
        }
        // Read only after the last push_back, since the vector may move its rules while it grows.
        node.rules = rules.empty() ? nullptr : rules.data();
        const std::size_t first = next;
        // Reserves the places of all children before any of them is filled. A root with two
        // children puts them at 1 and 2 and moves next to 3, where the first child's own children
        // begin.
        next += branch.children.size();
        std::size_t child = first;
        for (const auto& [c, sub] : branch.children)
            Fill(sub, c, child++, next);
    }

    Branch m_Tree;
    std::vector<StemmySuffixNode> m_Nodes;
    // Deques here and for the strings, because nodes point into the lists and rules point into the
    // strings while more are being added.
    std::deque<std::vector<StemmyRule>> m_Rules;
    std::deque<std::u16string> m_Strings;
};

std::u16string StemWith(const HandMadeTrie& trie, const std::u16string& word)
{
    // Starts with other text, so a stemmer that returned early without writing the result, or
    // appended to it, would fail the comparison.
    std::u16string out = u"stale";
    StemmyImpl::StemWord(word, trie.Root(), out);
    return out;
}

// One rule list on one suffix, tried on one word. The description starts with the rule kind and is
// what a failure prints.
struct StemmyKindCase {
    const char* what;
    std::u16string key;
    std::vector<StemmyRuleText> rules;
    std::u16string word;
    std::u16string stem;
};

TEST(StemmyRuleKinds, EveryKindOnHandMadeTries)
{
    // Follows the rule of kind 0 in the first case. If kind 0 didn't end the list, this rule would
    // cut "hopefulness" to "hopeful".
    const StemmyRuleText deleteNess{1, {7, 0, 4, 4}, {u"ness"}};
    // In the rows of kind 1 the third number is the length of the first string and the fourth is
    // how many letters go: 4 and 3 with "Ying" test four letters of "playing" but cut three,
    // leaving "play". Where a word is expected back unchanged, its ending does match the key, so
    // it's the rules that decline. In the last case the cut of 3, which leaves "hopefuln", shows
    // that the fourth rule fired and none of the three before it, which would have cut 4.
    const std::vector<StemmyKindCase> cases = {
        {"0 fires and keeps", u"ness", {{0, {}, {}}, deleteNess}, u"hopefulness", u"hopefulness"},
        {"1 in R1", u"ness", {{1, {1, 0, 4, 4}, {u"ness"}}}, u"hopefulness", u"hopeful"},
        {"1 appends", u"ness", {{1, {3, 0, 4, 4, 1}, {u"ness", u"", u"x"}}}, u"hopefulness", u"hopefulx"},
        {"1 in the empty region", u"ness", {{1, {0, 0, 4, 4}, {u"ness"}}}, u"hopefulness", u"hopefulness"},
        {"1 consonant y", u"ing", {{1, {7, 0, 4, 3}, {u"Ying"}}}, u"playing", u"play"},
        {"1 vowel y", u"ing", {{1, {7, 0, 4, 3}, {u"Ying"}}}, u"crying", u"crying"},
        {"1 key of a consonant y", u"Ying", {{1, {7, 0, 4, 3}, {u"ying"}}}, u"playing", u"play"},
        {"2 st-ending", u"st", {{2, {0, 0, 3, 2, 2}, {u"bst", u"st", u"st"}}}, u"herbst", u"herb"},
        {"2 too short", u"st", {{2, {0, 0, 3, 2, 2}, {u"bst", u"st", u"st"}}}, u"erbst", u"erbst"},
        {"3 fires", u"ent", {{3, {7, 3, 4, 3, 3, 1}, {u"ment", u"ent", u"ent", u"X"}}}, u"independent", u"independX"},
        {"3 guarded", u"ent", {{3, {7, 3, 4, 3, 3}, {u"ment", u"ent", u"ent"}}}, u"abandonment", u"abandonment"},
        {"4 after a vowel", u"ing", {{4, {7, 7, 3, 3, 3}, {u"ing", u"ing", u"ing"}}}, u"walking", u"walk"},
        {"4 then 7 without a vowel", u"ing",
         {{4, {7, 7, 3, 3, 3}, {u"ing", u"ing", u"ing"}}, {7, {7, 7, 3, 3, 0}, {u"ing", u"ing"}}, {1, {7, 0, 3, 3}, {u"ing"}}},
         u"string", u"string"},
        {"4 empty region", u"ing", {{4, {0, 7, 3, 3, 3}, {u"ing", u"ing", u"ing"}}}, u"walking", u"walking"},
        {"5 in R1", u"ly", {{5, {7, 1, 3, 2, 2}, {u"dly", u"ly", u"ly"}}}, u"kindly", u"kind"},
        {"5 clamps to 4", u"ly", {{5, {7, 1, 3, 2, 2}, {u"dly", u"ly", u"ly"}}}, u"badly", u"badl"},
        {"6 ions in R2", u"ions", {{6, {0, 0, 4}, {u"ions"}}}, u"parlerions", u"parler"},
        {"6 appends", u"ions", {{6, {0, 0, 4, 1}, {u"ions", u"x"}}}, u"parlerions", u"parlerx"},
        {"6 outside R2", u"ions", {{6, {0, 0, 4}, {u"ions"}}}, u"donnions", u"donnions"},
        {"8 plural", u"s", {{8, {}, {}}}, u"houses", u"house"},
        {"8 after s", u"s", {{8, {}, {}}}, u"glass", u"glass"},
        {"8 after u", u"s", {{8, {}, {}}}, u"virus", u"virus"},
        {"9 after a vowel", u"ment", {{9, {0, 0, 4, 4}, {u"ment", u"ment"}}}, u"absolument", u"absolu"},
        {"9 after a consonant", u"ment", {{9, {0, 0, 4, 4}, {u"ment", u"ment"}}}, u"tournment", u"tournment"},
        {"10 no short syllable", u"e", {{10, {0, 0, 1, 1}, {u"e", u"e"}}}, u"create", u"creat"},
        {"10 short syllable", u"e", {{10, {0, 0, 1, 1}, {u"e", u"e"}}}, u"rebate", u"rebate"},
        {"11 cvc", u"edly", {{11, {}, {}}}, u"hopedly", u"hope"},
        {"11 third letter w", u"edly", {{11, {}, {}}}, u"hawedly", u"hawedly"},
        {"14 cccvc", u"ing", {{14, {0, 0, 3, 3, 1}, {u"ing", u"ing", u"e"}}}, u"scraping", u"scrape"},
        {"15 ccvc", u"ing", {{15, {0, 0, 3, 3, 1}, {u"ing", u"ing", u"e"}}}, u"stoping", u"stope"},
        {"15 ends in w", u"ing", {{15, {0, 0, 3, 3, 1}, {u"ing", u"ing", u"e"}}}, u"stowing", u"stowing"},
        {"16 cvc", u"ing", {{16, {0, 0, 3, 3, 1}, {u"ing", u"ing", u"e"}}}, u"hoping", u"hope"},
        {"16 wrong length", u"ing", {{16, {0, 0, 3, 3, 1}, {u"ing", u"ing", u"e"}}}, u"hopping", u"hopping"},
        {"17 vc", u"ness", {{17, {0, 0, 4, 4, 1}, {u"ness", u"ness", u"ful"}}}, u"upness", u"upful"},
        {"18 edly", u"edly", {{18, {}, {}}}, u"markedly", u"mark"},
        {"19 no vowel", u"ings", {{19, {}, {}}}, u"things", u"thing"},
        {"19 too long", u"ings", {{19, {}, {}}}, u"bearings", u"bearings"},
        {"20 the word", u"en", {{20, {0, 0, 5}, {u"chien", u"chienne"}}}, u"chien", u"chienne"},
        {"20 another word", u"en", {{20, {0, 0, 5}, {u"chien", u"chienne"}}}, u"pilen", u"pilen"},
        {"12, 13 and 21 never fire", u"ness", {{12, {7, 0, 4, 4}, {u"ness"}}, {13, {7, 0, 4, 4}, {u"ness"}},
                                               {21, {7, 0, 4, 4}, {u"ness"}}, {1, {7, 0, 4, 3}, {u"ness"}}},
         u"hopefulness", u"hopefuln"},
    };
    for (const StemmyKindCase& c : cases) {
        // A new trie for each case, holding only its own key, so no other suffix can be chosen and
        // hide the rule under test.
        const HandMadeTrie trie({{c.key, c.rules}});
        EXPECT_EQ(StemWith(trie, c.word), c.stem) << c.what;
    }
}

TEST(StemmyRuleKinds, ClampsWheneverASuffixIsChosen)
{
    // The rule of kind 12 never fires, which gives a chosen suffix without a change. The rule on
    // "s" cuts 4 letters though its suffix has one, so that short words fall below the minimum.
    const HandMadeTrie trie({{u"ness", {{12, {}, {}}}}, {u"s", {{1, {7, 0, 1, 4}, {u"s"}}}}});
    // Nothing fired, but a suffix was chosen: 30 letters are cut to 20.
    EXPECT_EQ(StemWith(trie, u"abcdefghijklmnopqrstuvwxyzness"), u"abcdefghijklmnopqrst");
    // Under 4 letters: the first 4 of the word.
    EXPECT_EQ(StemWith(trie, u"abcds"), u"abcd");
    // Six letters less 4 leave "ab", which is brought back up to "abcd".
    EXPECT_EQ(StemWith(trie, u"abcdxs"), u"abcd");
    // No suffix: nothing is clamped.
    EXPECT_EQ(StemWith(trie, u"abcdefghijklmnopqrstuvwxyz"), u"abcdefghijklmnopqrstuvwxyz");
}

TEST(StemmyRuleKinds, TheWholeWordIsNeverTheSuffix)
{
    // For "house" the longer key is the entire word, so the search settles on "ouse", whose rule
    // cuts one letter and leaves "hous"; the rule on "house" would have cut five. "mouses" ends in
    // neither key and stays as it is.
    const HandMadeTrie trie({{u"house", {{1, {7, 0, 5, 5}, {u"house"}}}}, {u"ouse", {{1, {7, 0, 4, 1}, {u"ouse"}}}}});
    EXPECT_EQ(StemWith(trie, u"house"), u"hous");
    EXPECT_EQ(StemWith(trie, u"mouses"), u"mouses");
}

// The same check on the generated tables, with the table picked by the stemming type.
std::u16string Stem(Language::StemmingType type, const std::u16string& word)
{
    std::u16string out = u"stale";
    StemmyImpl::StemWord(word, type, out);
    return out;
}

TEST(Stemmy, TheGate)
{
    // One letter repeated 64 times, so its length is what sets it apart from an ordinary
    // lower-case word.
    const std::u16string letters64(64, u'a');
    // Each word departs from a plain lower-case one in some way: a capital or digit in front, only
    // four letters, great length, a capital inside, a letter above U+00FF, a hyphen, or an
    // accented first letter. Both tables have to give it back unchanged.
    for (const std::u16string& word :
         {std::u16string(u"\u00C9l\u00E8vement"), std::u16string(u"1nations"), std::u16string(u"Nations"),
          std::u16string(u"nati"), letters64, std::u16string(u"natIons"), std::u16string(u"nations\u0100"),
          std::u16string(u"nat-ions"), std::u16string(u"\u00E9l\u00E8vement")}) {
        // The result buffer starts with other text, so this also proves that a refused word is
        // copied to the output.
        EXPECT_EQ(Stem(Language::STEMMY_300, word), word) << Vorsk::Testing::Utf8(word);
        EXPECT_EQ(Stem(Language::STEMMY_301, word), word) << Vorsk::Testing::Utf8(word);
    }
    // Other stemming types leave every word.
    EXPECT_EQ(Stem(Language::PORTER_STEMMING, u"nations"), u"nations");
    EXPECT_EQ(Stem(static_cast<Language::StemmingType>(7), u"nations"), u"nations");
    // A type without a table gives a null pointer, so code that dereferences the result directly
    // may do so only for the two table types.
    EXPECT_EQ(StemmyImpl::GetTrie(Language::NO_STEMMING), nullptr);
}

TEST(Stemmy, TheDesignedCases)
{
    const StemmySuffixNode& root300 = *StemmyImpl::GetTrie(Language::STEMMY_300);
    // Both calls return pointers into the same trie, so equality means the very same node and not
    // merely equal rules.
    EXPECT_EQ(StemmyImpl::ChooseSuffix(u"nationalement", root300), StemmyImpl::FindSuffix(root300, u"ement"));
    EXPECT_EQ(StemmyImpl::ChooseSuffix(u"nations", root300), StemmyImpl::FindSuffix(root300, u"ations"));
    // Without this the line above could pass with two null pointers.
    EXPECT_NE(StemmyImpl::FindSuffix(root300, u"ations"), nullptr);

    // The two tables differ on purpose: the second keeps "chien" whole through a whole-word rule,
    // while the first shortens or changes it.
    EXPECT_EQ(Stem(Language::STEMMY_301, u"chien"), u"chien");
    EXPECT_NE(Stem(Language::STEMMY_300, u"chien"), u"chien");
    EXPECT_EQ(Stem(Language::STEMMY_301, u"autocar"), u"autocar");
    // "heureuse" and "heureusement" have to meet in one stem within each table, but that stem
    // differs between them: "heureux" in the first, "heureu" in the second. Stems from one table
    // can't be looked up among stems from the other.
    EXPECT_EQ(Stem(Language::STEMMY_300, u"heureuse"), u"heureux");
    EXPECT_EQ(Stem(Language::STEMMY_301, u"heureuse"), u"heureu");
    EXPECT_EQ(Stem(Language::STEMMY_300, u"heureusement"), u"heureux");
    EXPECT_EQ(Stem(Language::STEMMY_301, u"heureusement"), u"heureu");
    EXPECT_EQ(Stem(Language::STEMMY_300, u"connections"), u"connect");

    const VorskLanguage::Stemmy300 stemmy300;
    std::u16string out;
    // The two spaces have to survive: the phrase is stemmed word by word and what stands between
    // the words is kept.
    stemmy300.StemPhrase(u"connections  heureuse", out);
    EXPECT_EQ(out, u"connect  heureux");
}

TEST(Stemmy, TheClassTable)
{
    const struct {
        const char16_t* letters;
        unsigned value;
    } classes[] = {
        {u"a\u00E9o", 13}, {u"e\u00E8", 9}, {u"iu", 6}, {u"y", 14},
        {u"\u00E0\u00E1\u00E2\u00E4\u00EA\u00EB\u00ED\u00EE\u00EF\u00F3\u00F4\u00F6\u00F9\u00FA\u00FB\u00FC", 1},
        {u"bcdfghjklmnpqrstvwxz\u00E3\u00F5\u00E5\u00E6\u00F8\u00FD\u00FF\u00DF\u00E7\u00F1", 0},
        {u"AZ09 -'\u00C9\u00D7\u00F7\u00B5", 255},
    };
    for (const auto& c : classes)
        for (const char16_t* p = c.letters; *p != 0; ++p)
            EXPECT_EQ(StemmyImpl::GetCharacterClass(*p), c.value) << static_cast<unsigned>(*p);
    // The first code above the single-byte range, where a table of 256 entries would be read past
    // its end if the code weren't tested first.
    EXPECT_EQ(StemmyImpl::GetCharacterClass(0x100), 255);
    EXPECT_EQ(StemmyImpl::GetCharacterClass(0x3B1), 255);
}

// The rule list of a suffix of the generated table, written as the designed
// tables write it: "kind [p1,...,p6] s1,s2,...".
std::vector<std::string> RuleTexts(Language::StemmingType type, const std::u16string& key)
{
    std::vector<std::string> texts;
    // Looks for exactly this key, unlike ChooseSuffix, which starts from a word. The type must be
    // one that has a table, since the trie is dereferenced at once.
    const StemmySuffixNode* node = StemmyImpl::FindSuffix(*StemmyImpl::GetTrie(type), key);
    // A missing suffix and a suffix without rules both give an empty list; the checks at the end
    // of the next test rely on that.
    if (node == nullptr)
        return texts;
    for (std::uint16_t r = 0; r < node->ruleCount; ++r) {
        const StemmyRule& rule = node->rules[r];
        std::string text = std::to_string(rule.kind) + " [";
        // All six numbers are written, zeros included, so every row has the same form.
        for (int i = 0; i < 6; ++i)
            text += std::to_string(rule.p[i]) + (i < 5 ? "," : "]");
        // Empty strings are skipped, so their position is lost: "ness", "" and "x" would read as
        // "ness x".
        for (const char16_t* s : rule.s)
            if (*s != 0)
                text += " " + Vorsk::Testing::Utf8(s);
        texts.push_back(text);
    }
    return texts;
}

TEST(Stemmy, TheSampleRowsAreVerbatim)
{
    using Rows = std::vector<std::string>;
    // The rows are compared in order, because the order decides which rule gets the first chance.
    // The row of "s" also closes the list of "ness": a longer suffix carries the rules of a
    // shorter one after its own.
    const std::map<std::u16string, Rows> samples = {
        {u"s", {"8 [0,0,0,0,0,0]"}},
        {u"ness", {"1 [1,0,4,4,0,0] ness", "8 [0,0,0,0,0,0]"}},
        {u"ing",
         {"14 [0,0,3,3,1,0] ing ing e", "15 [0,0,3,3,1,0] ing ing e", "16 [0,0,3,3,1,0] ing ing e",
          "17 [0,0,3,3,1,0] ing ing e", "4 [7,7,3,3,3,0] ing ing ing", "7 [7,7,3,3,0,0] ing ing"}},
        {u"edly",
         {"11 [0,0,0,0,0,0]", "18 [0,0,0,0,0,0]", "5 [7,1,3,2,2,0] dly ly ly", "1 [7,0,2,1,1,0] ly y i"}},
        {u"ement",
         {"1 [3,0,5,5,0,0] ement", "1 [6,0,5,4,0,0] ement ment", "1 [6,0,5,5,0,0] ement", "1 [3,0,4,4,0,0] ment",
          "3 [7,3,4,3,3,0] ment ent ent"}},
        {u"lich", {"1 [3,0,4,4,0,0] lich"}},
    };
    for (const auto& [key, rows] : samples)
        EXPECT_EQ(RuleTexts(Language::STEMMY_300, key), rows) << Vorsk::Testing::Utf8(key);
    // "aciones": its own rule, then the rules of "es".
    Rows aciones = {"1 [3,0,7,7,0,0] aciones"};
    // The rows of "es" are read from the table and not written out here, so this checks the
    // inheritance itself, whatever "es" holds.
    for (const std::string& row : RuleTexts(Language::STEMMY_300, u"es"))
        aciones.push_back(row);
    EXPECT_EQ(RuleTexts(Language::STEMMY_300, u"aciones"), aciones);

    // The second table: the same rows where only the order may differ, and
    // the whole-word rule of "chien" on the suffix the word falls on.
    EXPECT_EQ(RuleTexts(Language::STEMMY_301, u"lich"), RuleTexts(Language::STEMMY_300, u"lich"));
    EXPECT_EQ(RuleTexts(Language::STEMMY_301, u"ement"), RuleTexts(Language::STEMMY_300, u"ement"));
    const StemmySuffixNode& root301 = *StemmyImpl::GetTrie(Language::STEMMY_301);
    // Found through the word, because the test doesn't fix which ending of "chien" holds the rule.
    const StemmySuffixNode* chien = StemmyImpl::ChooseSuffix(u"chien", root301);
    // An assertion that ends the test, since the next line dereferences the pointer.
    ASSERT_NE(chien, nullptr);
    // The whole-word rule has to stand first; behind another rule that fires it would never be
    // reached.
    EXPECT_EQ(chien->rules[0].kind, 20);
    // Five endings with rules in the second table only, the same number by which the designed
    // suffix counts differ: 2315 against 2310.
    for (const char16_t* key : {u"ires", u"irs", u"ouce", u"ouces", u"oux"}) {
        EXPECT_FALSE(RuleTexts(Language::STEMMY_301, key).empty()) << Vorsk::Testing::Utf8(key);
        EXPECT_TRUE(RuleTexts(Language::STEMMY_300, key).empty()) << Vorsk::Testing::Utf8(key);
    }
}

} // namespace
