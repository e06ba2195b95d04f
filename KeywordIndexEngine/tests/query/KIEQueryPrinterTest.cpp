// The query printer over query texts: printed forms with and without the
// print-and and stem flags, the word lists and the highlighting groups, deep
// operator chains, and the round trip over the python3.11-doc query set.

#include <KeywordIndexEngine/KIEExpandedQuery.h>
#include <KeywordIndexEngine/KIEParsedQuery.h>

#include "QueryCorpus.h"
#include "QuerySyntaxSupport.h"

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskThesaurus.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QuerySyntaxSupport::Joined;
using QuerySyntaxSupport::Narrow;
using QuerySyntaxSupport::OnSmallStack;
using QuerySyntaxSupport::Render;
using QuerySyntaxSupport::Repeated;
using QuerySyntaxSupport::Wide;
using Tolvan::KIEQueryNode;
using Tolvan::KIEQueryParse;
using VorskLanguage::Language;
namespace Syntax = Tolvan::KIEQuerySyntax;
using Types = Tolvan::KIEQueryTokenTypes;

const Language& PrinterLanguage()
{
    // Built on the first call and kept for the whole run, so the reference handed out stays valid
    // and every test here that passes no language of its own prints under the same unstemmed
    // settings.
    static const Language language(Language::NO_STEMMING);
    return language;
}

// The flags come in the opposite order to Syntax::Print, which takes stem before printAnd. Both
// are bool, so a swapped pair would still compile and quietly test the wrong form.
std::string Printed(const std::string& query, bool printAnd = true, bool stem = false,
                    const Language& language = PrinterLanguage())
{
    return Narrow(Syntax::Print(Wide(query), language, stem, printAnd));
}

TEST(KIEQueryPrinter, PrintsQueryText)
{
    // The two expected columns differ only where the tree holds an AND, whether it was typed or
    // implied by two neighbouring words. Grouping is lost in print: "(a or b) c" and "a or b c"
    // both give "a or b and c".
    const struct {
        const char* query;
        const char* withAnd;
        const char* withoutAnd;
    } cases[] = {
        {"a b", "a and b", "a b"},
        {"A b", "A and b", "A b"},
        {"a and b", "a and b", "a b"},
        {"a AND b", "a and b", "a b"},
        {"A OR B", "A or B", "A or B"},
        {"a b c", "a and b and c", "a b c"},
        {"a or b c", "a or b and c", "a or b c"},
        {"(a or b) c", "a or b and c", "a or b c"},
        {"not a", "not a", "not a"},
        {"not a b", "not a and b", "not a b"},
        {"a not b", "a and not b", "a not b"},
        {"a near b", "a near b", "a near b"},
        {"a near:3 b", "a near:3 b", "a near:3 b"},
        {"a NEAR:5 b", "a near:5 b", "a near:5 b"},
        {"\"x y\"", "\"x y\"", "\"x y\""},
        {"\"a or b\"", "\"a or b\"", "\"a or b\""},
        {"\"x y\" near z", "\"x y\" near z", "\"x y\" near z"},
        {"@Title=smith", "@title = smith", "@title = smith"},
        {"@author==Smith", "@author == Smith", "@author == Smith"},
        {"@author", "@author", "@author"},
        {"@date>today -3d", "@date > today - 3d", "@date > today - 3d"},
        {"@d=today +2d", "@d = today + 2d", "@d = today + 2d"},
        {"@d<=Today+2D", "@d <= today + 2d", "@d <= today + 2d"},
        {"@n=-5", "@n = -5", "@n = -5"},
        {"@size>=3.5", "@size >= 3.5", "@size >= 3.5"},
        {"@t<>\"a b\"", "@t <> \"a b\"", "@t <> \"a b\""},
        {"@date=(2004/01/01, 2004/02/01)", "@date = ( 2004/01/01, 2004/02/01 )",
         "@date = ( 2004/01/01, 2004/02/01 )"},
        {"@d=(today -1d today)", "@d = ( today - 1d, today )", "@d = ( today - 1d, today )"},
        {"@d>=2004/01/01@10:30 x", "@d >= 2004/01/01@10:30 and x", "@d >= 2004/01/01@10:30 x"},
        {"x @a=b not \"c d\"", "x and @a = b and not \"c d\"", "x @a = b not \"c d\""},
        {"caf\u00e9 \u00e6on", "caf\u00e9 and aeon", "caf\u00e9 aeon"},
        {"", "", ""},
        // A partial tree after an error prints what the parser had built.
        {"(a", "a", "a"},
        {"a = b", "", ""},
    };
    for (const auto& c : cases) {
        // The query is streamed into the message because all rows share these two checks, and it
        // is what names the failing row.
        EXPECT_EQ(Printed(c.query, true), c.withAnd) << c.query;
        EXPECT_EQ(Printed(c.query, false), c.withoutAnd) << c.query;
    }
}

TEST(KIEQueryPrinter, PrintsStemsUnderTheStemFlag)
{
    // The stem flag folds accents as well as endings: "Cafés" becomes "cafe" here and "cafes"
    // without a stemmer, while the unstemmed table above keeps "café". Field names are lowered but
    // not stemmed, so "@Title" prints as "@title" beside the stemmed value "run".
    const Language porter(Language::PORTER_STEMMING);
    const Language noStemmer(static_cast<Language::StemmingType>(4));
    // The noStemmer column is only meaningful if this type really has no algorithm, so the test
    // stops here rather than report misleading rows.
    ASSERT_EQ(noStemmer.GetStemmingAlgo(), nullptr);
    const struct {
        const char* query;
        const char* porter;
        const char* noStemmer;
    } cases[] = {
        {"Running Shoes", "run and shoe", "running and shoes"},
        {"Caf\u00e9s \u00c6ON", "cafe and aeon", "cafes and aeon"},
        {"@Title=Running", "@title = run", "@title = running"},
        {"\"Running Shoes\"", "\"run shoe\"", "\"running shoes\""},
        {"@d>Today-3d", "@d > todai - 3d", "@d > today - 3d"},
        {"not Walked or jumping", "not walk or jump", "not walked or jumping"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Printed(c.query, true, true, porter), c.porter) << c.query;
        EXPECT_EQ(Printed(c.query, true, true, noStemmer), c.noStemmer) << c.query;
    }
    // Stemming type 0 stems nothing but still lowers.
    EXPECT_EQ(Printed("Running Shoes", false, true), "running shoes");
}

TEST(KIEQueryPrinter, ExtractsWordsAndGroups)
{
    // Words are listed in query order with duplicates kept, and negation does not remove them.
    // Groups hold what a match would highlight: a field is paired with its value for = but not for
    // > or <>. Negation flips this, so "not @t<>x" gives [@t|x], and in "not (a or not b)" only b,
    // negated twice, remains. A list value gives one group per element.
    const struct {
        const char* query;
        const char* words;
        const char* groups;
    } cases[] = {
        {"@A=Foo bar", "@a|foo|bar", "[@a|foo] [bar]"},
        {"a or B", "a|b", "[a] [b]"},
        {"a \"b c\" @t=(d, e) not f", "a|b|c|@t|d|e|f", "[a] [b|c] [@t|d] [@t|e]"},
        {"\"x or y\"", "x|or|y", "[x|or |y]"},
        {"not @t<>x", "@t|x", "[@t|x]"},
        {"@t>x", "@t|x", ""},
        {"@t<>x", "@t|x", ""},
        {"@t", "@t", ""},
        {"@d=(2004/01/01, today -1d)", "@d|2004/01/01|today|1d", "[@d|today] [@d|1d]"},
        {"@n=-5", "@n|5", ""},
        {"a near b \u00c9t\u00e9", "a|b|\u00e9t\u00e9", "[a] [b] [\u00e9t\u00e9]"},
        {"not (a or not b)", "a|b", "[b]"},
        {"a a", "a|a", "[a] [a]"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Joined(Syntax::ExtractWords(Wide(c.query), PrinterLanguage())), c.words) << c.query;
        std::string groups;
        // Each group is bracketed and set off by a space, so the boundary between groups shows in
        // the comparison: [a] [b] is two groups, [a|b] is one. No groups at all leaves the string
        // empty.
        for (const std::vector<std::u16string>& group : Syntax::ConvertQuery(Wide(c.query), PrinterLanguage()))
            groups += (groups.empty() ? "[" : " [") + Joined(group) + "]";
        EXPECT_EQ(groups, c.groups) << c.query;
    }
}

// The longest chains the bounds allow, on a small stack, through every
// reader of the tree.
TEST(KIEQueryPrinter, WalksTheLongestChainsWithoutRecursion)
{
    // The three shapes are sized to stay within this bound. If it were 10, the OR chain would have
    // 1 + 2 * 4 = 9 tokens, the plain list 10, and the negated list 7 words plus "not" and two
    // parentheses, again 10.
    const std::size_t tokens = Tolvan::KIE_QUERY_MAX_TOKENS;
    for (const std::string& query : {"a" + Repeated(" or a", tokens / 2 - 1), Repeated("a ", tokens),
                                     "not (" + Repeated("a ", tokens - 3) + ")"}) {
        std::u16string printed;
        std::vector<std::u16string> words;
        std::vector<std::vector<std::u16string>> groups;
        std::size_t listed = 0;
        std::u16string expanded;
        // The results live outside the lambda so that they can be checked back on the normal
        // stack. The parsed query and the thesaurus are locals inside it, so their destructors run
        // on the small stack too, and a recursive teardown of a deep tree would show up as well.
        OnSmallStack([&] {
            printed = Syntax::Print(Wide(query), PrinterLanguage(), false, true);
            words = Syntax::ExtractWords(Wide(query), PrinterLanguage());
            groups = Syntax::ConvertQuery(Wide(query), PrinterLanguage());
            const Tolvan::KIEParsedQuery parsed(Wide(query), PrinterLanguage(), nullptr);
            listed = parsed.MandatoryTerms().size() + parsed.OptionalTerms().size() + parsed.ExcludedTerms().size();
            VorskLanguage::Thesaurus thesaurus(Language::NO_STEMMING);
            // Every chain is made of the word "a", so this one synonym gives the expansion
            // something to do in all three queries.
            thesaurus.AddKeyword(u"a", {u"b"}, VorskLanguage::Thesaurus::Or, false);
            expanded = Tolvan::KIEExpandedQuery(Wide(query), thesaurus, false).ExpandedQuery();
        });
        // The three term lists are summed so that the check holds whichever of them a query fills.
        EXPECT_GE(listed, 1u) << query.substr(0, 12);
        // A negated operand is never expanded.
        EXPECT_EQ(expanded.empty(), query.rfind("not", 0) == 0) << query.substr(0, 12);
        EXPECT_GT(printed.size(), tokens) << query.substr(0, 12);
        // The OR chain has the fewest words, tokens / 2 of them, so this lower bound fits all
        // three shapes.
        EXPECT_GE(words.size(), tokens / 2 - 1) << query.substr(0, 12);
    }
}

// Operator and field texts compared as the printer writes them; words as
// typed.
void Normalise(KIEQueryNode& node)
{
    // Printing rewrites "NEAR:5" as "near:5" and "@Title" as "@title", so those texts differ
    // between the two trees without a change of meaning. Words and dates are left alone, so a
    // change in their case or spacing still fails the comparison.
    if (node.type != Types::WORD_ && node.type != Types::DATE_) {
        std::string text;
        for (char c : node.text) {
            if (c != ' ')
                text += c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        }
        node.text = text;
    }
    // Works in place over the whole subtree, which is why the caller passes copies.
    for (KIEQueryNode& child : node.children)
        Normalise(child);
}

// Whether an operator stands where only parentheses can put it: as the
// second operand of AND or OR, or under a NOT. The printer writes no
// parentheses, so such a tree reads back nested to the left.
bool HasGroupedOperator(const KIEQueryNode& node)
{
    const auto isAndOr = [](const KIEQueryNode& n) { return n.type == Types::AND_ || n.type == Types::OR_; };
    // "a or (b and c)" has the AND as its second child and prints as "a or b and c", which reads
    // back as (a or b) and c. An operator as the first child is harmless, since that is the
    // nesting the parser produces unaided.
    if (isAndOr(node) && node.children.size() > 1 && isAndOr(node.children[1]))
        return true;
    // "not (a or b)" prints as "not a or b", where the NOT covers only a.
    if (node.type == Types::NOT_ && !node.children.empty() && isAndOr(node.children[0]))
        return true;
    // One grouped operator anywhere below is enough to change the tree on the way back, so the
    // whole subtree is searched.
    for (const KIEQueryNode& child : node.children) {
        if (HasGroupedOperator(child))
            return true;
    }
    return false;
}

TEST(KIEQueryPrinter, PrintedQueriesParseBackToTheirTrees)
{
    const std::vector<QueryCorpus::Query> queries = QueryCorpus::Queries();
    if (queries.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    // Counts the trees really compared. Queries that fail to parse and grouped ones are passed
    // over but still belong to the total, so the closing check fails if the loop skips too many:
    // of 1000 queries at least 991 must get here.
    std::size_t compared = 0;
    for (const QueryCorpus::Query& query : queries) {
        const KIEQueryParse parse = Syntax::Parse(query.text, PrinterLanguage(), false);
        // Titles go in as typed, and some may not be valid queries. Their partial trees make no
        // promise of a round trip.
        if (parse.error)
            continue;
        const std::u16string printed = Syntax::Print(query.text, PrinterLanguage(), false, true);
        const KIEQueryParse reparse = Syntax::Parse(printed, PrinterLanguage(), false);
        ASSERT_FALSE(reparse.error) << Narrow(query.text) << " -> " << Narrow(printed);
        ASSERT_EQ(parse.trees.size(), 1u) << Narrow(query.text);
        // A copy, because the parse result is const and Normalise changes the node.
        KIEQueryNode original = parse.trees[0];
        if (HasGroupedOperator(original)) {
            // Then the printed form is a fixed point.
            EXPECT_EQ(Narrow(Syntax::Print(printed, PrinterLanguage(), false, true)), Narrow(printed));
            continue;
        }
        // Guards the index below: an empty or split result must fail here, not be read out of
        // range.
        ASSERT_EQ(reparse.trees.size(), 1u) << Narrow(printed);
        KIEQueryNode again = reparse.trees[0];
        Normalise(original);
        Normalise(again);
        EXPECT_EQ(Render(again), Render(original)) << Narrow(query.text) << " -> " << Narrow(printed);
        ++compared;
    }
    // Only titles typed with parentheses inside are left to the fixed point.
    EXPECT_GT(compared, queries.size() * 99 / 100);
}

} // namespace
