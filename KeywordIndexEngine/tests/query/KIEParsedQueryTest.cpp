// The parsed query: its lists, comparison codes, proximity widths, alias
// resolution and error flag, and the simple-query test.

#include <KeywordIndexEngine/KIEParsedQuery.h>

#include "QuerySyntaxSupport.h"

#include <VorskLanguage/VorskLanguage.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using QuerySyntaxSupport::Joined;
using QuerySyntaxSupport::Narrow;
using QuerySyntaxSupport::Wide;
using Tolvan::FieldExpression;
using Tolvan::KIEParsedQuery;
using Tolvan::NearExpression;

// The language object is a function static: it is built on the first call and lives until the
// process ends, so the reference handed to the parsed queries stays valid in the tests below.
const VorskLanguage::Language& ParsedQueryLanguage()
{
    static const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);
    return language;
}

// Writes a field list as "name code [value]" entries joined by "|", so that one string comparison
// checks names, comparison codes, values and their order. For @author=smith it gives "@author 2
// [smith]", and an empty list gives "".
std::string Listed(const std::vector<FieldExpression>& fields)
{
    std::string out;
    // The bar is added only once there is text before it, so the result has no leading separator.
    for (const FieldExpression& field : fields)
        out += (out.empty() ? "" : "|") + Narrow(field.fieldName) + " " + std::to_string(field.comparison) + " [" +
               Narrow(field.value) + "]";
    return out;
}

// The overload for proximity expressions writes "left distance right", for instance "a 10 b". A
// phrase operand keeps its quotes, which tells it from a plain word.
std::string Listed(const std::vector<NearExpression>& nears)
{
    std::string out;
    for (const NearExpression& near : nears)
        out += (out.empty() ? "" : "|") + Narrow(near.left) + " " + std::to_string(near.distance) + " " +
               Narrow(near.right);
    return out;
}

// The container's aliases as the parsed query sees them.
class AliasTable : public Tolvan::KIECustomFieldAliases {
public:
    explicit AliasTable(AliasMap aliases) : m_Aliases(std::move(aliases)) {}
    // The assignment replaces whatever the caller's map held, and the caller gets a copy that
    // later changes to the table do not reach.
    void CopyCustomFieldAliases(AliasMap& aliases) const override { aliases = m_Aliases; }

private:
    AliasMap m_Aliases;
};

// The rows go through preprocessing as well as parsing, so some expected lists differ from the
// literal text: near:x becomes the phrase "near x", because a width must start with a digit.
TEST(KIEParsedQuery, ListsWhatTheQueryAsksFor)
{
    const struct {
        const char* query;
        // A chain of ANDs is flattened: "a b c" is parsed as a nested pair but gives three
        // separate terms.
        const char* mandatory;
        // The optional list takes the two operands of an OR, and an operand that is itself an
        // expression is written out as text. "a or b or c" nests to the left, so it gives "a or b"
        // and "c".
        const char* optional;
        const char* excluded;
        // Phrases that serve as a field value or as an operand of near are not repeated here; they
        // appear in the fields or nears column instead.
        const char* phrases;
        // The number after the name is the comparison code: 1 for a bare field name, 2 for =, 3
        // for ==, 4 for <, 5 for <=, 6 for >, 7 for >= and 8 for <>.
        const char* fields;
        // A plain near has the distance 10. With near:12x the leading digits count and the letter
        // after them is ignored, which gives 12.
        const char* nears;
    } cases[] = {
        {"a b", "a|b", "", "", "", "", ""},
        {"a and b", "a|b", "", "", "", "", ""},
        {"A b c", "A|b|c", "", "", "", "", ""},
        {"a or b", "", "a|b", "", "", "", ""},
        {"a or b c", "", "a|b and c", "", "", "", ""},
        {"a or b or c", "", "a or b|c", "", "", "", ""},
        {"x (a or b)", "x", "a|b", "", "", "", ""},
        {"not a b", "b", "", "a", "", "", ""},
        {"not a", "", "", "a", "", "", ""},
        {"a not (b or c)", "a", "", "b or c", "", "", ""},
        {"a near b", "", "", "", "", "", "a 10 b"},
        {"a near:3 b", "", "", "", "", "", "a 3 b"},
        {"a NEAR:12x b", "", "", "", "", "", "a 12 b"},
        {"a near:x b", "a|b", "", "", "\"near x\"", "", ""},
        {"\"x near\" near \"y z\"", "", "", "", "", "", "\"x near\" 10 \"y z\""},
        {"\"x y\" z", "z", "", "", "\"x y\"", "", ""},
        {"\"X or y\"", "", "", "", "\"X or y\"", "", ""},
        {"@author=smith", "", "", "", "", "@author 2 [smith]", ""},
        {"@author==smith", "", "", "", "", "@author 3 [smith]", ""},
        {"@a<x @b<=x @c>x @d>=x @e<>x", "", "", "", "",
         "@a 4 [x]|@b 5 [x]|@c 6 [x]|@d 7 [x]|@e 8 [x]", ""},
        {"@Author", "", "", "", "", "@Author 1 []", ""},
        {"@date>today -3d", "", "", "", "", "@date 6 [today - 3d]", ""},
        {"@n=-5", "", "", "", "", "@n 2 [-5]", ""},
        {"@d=(2004/01/01, 2004/02/01)", "", "", "", "", "@d 2 [( 2004/01/01, 2004/02/01 )]", ""},
        {"@t=\"a b\" c", "c", "", "", "", "@t 2 [\"a b\"]", ""},
        {"", "", "", "", "", "", ""},
    };
    for (const auto& c : cases) {
        // Without an alias table the field names stay as typed, capitals included, as the @Author
        // row shows.
        const KIEParsedQuery parsed(Wide(c.query), ParsedQueryLanguage(), nullptr);
        EXPECT_FALSE(parsed.QueryException()) << c.query;
        EXPECT_EQ(Joined(parsed.MandatoryTerms()), c.mandatory) << c.query;
        EXPECT_EQ(Joined(parsed.OptionalTerms()), c.optional) << c.query;
        EXPECT_EQ(Joined(parsed.ExcludedTerms()), c.excluded) << c.query;
        EXPECT_EQ(Joined(parsed.ExactPhrases()), c.phrases) << c.query;
        EXPECT_EQ(Listed(parsed.FieldExpressions()), c.fields) << c.query;
        EXPECT_EQ(Listed(parsed.NearExpressions()), c.nears) << c.query;
    }
}

TEST(KIEParsedQuery, ResolvesAliasesFromACopy)
{
    // The keys are lower case and carry no "@", while the query writes @Writer and @WHEN: the
    // lookup ignores case and the listed name has its "@" put back. @Title has no alias and keeps
    // its spelling.
    AliasTable aliases({{u"writer", u"author"}, {u"when", u"date"}});
    const KIEParsedQuery parsed(u"@Writer=x @Title=y @WHEN>today", ParsedQueryLanguage(), &aliases);
    EXPECT_EQ(Listed(parsed.FieldExpressions()), "@author 2 [x]|@Title 2 [y]|@date 6 [today]");
    const KIEParsedQuery without(u"@Writer=x", ParsedQueryLanguage(), nullptr);
    EXPECT_EQ(Listed(without.FieldExpressions()), "@Writer 2 [x]");
}

TEST(KIEParsedQuery, FlagsErrorsAndKeepsThePartialTree)
{
    // The blank after the last "and" matters: without it the lexer would read a plain word and the
    // query would be valid.
    for (const char* query : {"a = b", "\"\"", "@date>", "@d=2004/01/1x", "a and "}) {
        const KIEParsedQuery parsed(Wide(query), ParsedQueryLanguage(), nullptr);
        EXPECT_TRUE(parsed.QueryException()) << query;
    }
    // The tree built before the error is listed.
    const KIEParsedQuery partial(u"(a b", ParsedQueryLanguage(), nullptr);
    EXPECT_FALSE(partial.QueryException());  // the preprocessor closes the group
    // The phrase is complete before the stray "=" is met, so it survives in the partial tree and
    // is still listed.
    const KIEParsedQuery broken(u"\"x y\" = z", ParsedQueryLanguage(), nullptr);
    EXPECT_TRUE(broken.QueryException());
    EXPECT_EQ(Joined(broken.ExactPhrases()), "\"x y\"");
    // Nothing left after preprocessing: no error.
    const KIEParsedQuery empty(u")))", ParsedQueryLanguage(), nullptr);
    EXPECT_FALSE(empty.QueryException());
    EXPECT_TRUE(empty.MandatoryTerms().empty());
}

// This test is stricter than the parser's own flag: "a near b" and a field comparison are simple
// to the parser but not here, and neither is a query of three words.
TEST(KIEParsedQuery, TellsSimpleQueries)
{
    const struct {
        const char* query;
        bool simple;
    } cases[] = {
        {"a b", true}, {"a", true}, {"", true}, {"a b c", false}, {"a or b", false}, {"not a", false},
        {"\"a b\"", false}, {"@t=x", false}, {"a near b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KIEParsedQuery(Wide(c.query), ParsedQueryLanguage(), nullptr).IsQuerySimple(), c.simple) << c.query;
}

} // namespace
