// The query preprocessor: the rewrites users rely on, and the forward passes
// against a plain model that runs the rewrite loops in their plain form.

#include <KeywordIndexEngine/KIEQueryPreprocessor.h>

#include "QueryPreprocessorModel.h"
#include "QuerySyntaxSupport.h"

#include <VorskLanguage/VorskLanguage.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using QuerySyntaxSupport::Narrow;
using Tolvan::KIEQueryPreprocessor;
using VorskLanguage::Language;

// One language object serves the whole suite; it is made on first use and lives until the process
// ends.
const Language& PreprocessorLanguage()
{
    static const Language language(Language::NO_STEMMING);
    return language;
}

// Preprocess appends to its result, so the helper starts from an empty string and returns the
// rewritten query alone. By default unknown characters are blanked.
std::u16string Preprocessed(const std::u16string& query, bool keepOtherCharacters = false)
{
    std::u16string result;
    KIEQueryPreprocessor::Preprocess(query, PreprocessorLanguage(), keepOtherCharacters, result);
    return result;
}

struct RewriteCase {
    const char16_t* query;
    const char16_t* expected;
};

TEST(KIEQueryPreprocessor, RewritesUserInput)
{
    // Blanking replaces one character by one space and does not merge blanks, so "a #b" gives two
    // spaces. A minus sign survives before a value, as in "@n= -5", "(-5)" or "today -3d", but not
    // in "x -5". Slashes and dots are kept in the value of a field and turn other words into
    // phrases: "@size>3.5" stays, while "3.5" becomes "3 5" in quotes. Missing closing parentheses
    // are added at the end, and an unmatched quote is dropped.
    const RewriteCase cases[] = {
        // Spaces, unknown characters, "#".
        {u"   ", u"   "},
        {u"wild*card!", u"wild card "},
        {u"x++ y#", u"x++ y#"},
        {u"#tag", u" tag"},
        {u"a #b", u"a  b"},
        {u"##a b##", u"  a b##"},
        {u"a\tb\r\nc", u"a\tb\r\nc"},
        {u"\u03b1\u03b2\u03b3 \u0436", u"     "},
        {u"caf\u00e9 \u00d7 \u00fe", u"caf\u00e9    "},
        // Ligatures are spelled out before anything else.
        {u"\ufb01ne \u0152uvre", u"fine OEuvre"},
        // Relative-date signs.
        {u"Today+3d", u"today +3d"},
        {u"now-2h", u"now -2h"},
        {u"YESTERDAY-1d", u"yesterday -1d"},
        {u"snow+2", u"snow +2"},
        {u"@date>today -3d", u"@date>today -3d"},
        {u"today -3d", u"today -3d"},
        {u"a -b", u"a  b"},
        {u"@n=-5", u"@n=-5"},
        {u"@n= -5", u"@n= -5"},
        {u"(-5)", u"(-5)"},
        {u"x -5", u"x  5"},
        // "@" inside a word.
        {u"abc@def", u"\"abc def\""},
        {u"abc@def.ghi", u"\"abc def ghi\""},
        {u"abc@def ghi", u"\"abc def\" ghi"},
        {u"x(abc@def)", u"x(\"abc def\")"},
        {u"@author", u"@author"},
        {u"(@author=x)", u"(@author=x)"},
        {u"@date>=2004/01/01@10:30", u"@date>=2004/01/01@10:30"},
        {u"@d=2004/01/01@10:30:15", u"@d=2004/01/01@10:30:15"},
        // Slashes of dates.
        {u"x 2004/01/01", u"x \"2004 01 01\""},
        {u"@d >= 2004/01/31", u"@d >= 2004/01/31"},
        {u"@d=(2004/01/01, 2004/02/01)", u"@d=(2004/01/01, 2004/02/01)"},
        {u"@d1=2004/01/01", u"@d1=2004/01/01"},
        {u"31/01/2004", u"\"31 01 2004\""},
        {u"and/or", u"\"and or\""},
        // Field names, hyphens, underscores.
        {u"@my-field=value", u"@myfield=value"},
        {u"@my_field=value", u"@myfield=value"},
        {u"@my--field", u"@my-field"},
        {u"e-mail", u"\"e mail\""},
        {u"e-mail address", u"\"e mail\" address"},
        {u"my_file.txt", u"\"my file txt\""},
        {u"a\\b", u"a b"},
        // Decimal values.
        {u"@size>3.5", u"@size>3.5"},
        {u"3.5", u"\"3 5\""},
        {u"@size> 3.5", u"@size> 3.5"},
        {u"v1.2.3", u"\"v1 2 3\""},
        {u"\"x 3.5\"", u"\"x 3 5\""},
        // Colons.
        {u"a near:5 b", u"a near:5 b"},
        {u"a NEAR:5 b", u"a NEAR:5 b"},
        {u"a near:x b", u"a \"near x\" b"},
        {u"http://host", u"\"http   host\""},
        // Parentheses and quotes.
        {u"(a (b", u"(a (b))"},
        {u"a ) b", u"a  b"},
        {u"\"a", u"a"},
        {u"\"a\" \"b", u"\"a\" b"},
        {u"\"a (b) c\"", u"\"a  b  c\""},
        {u"(\"a\")", u"(\"a\")"},
    };
    // Both sides are converted to narrow strings so that a failure prints readable text.
    for (const RewriteCase& c : cases)
        EXPECT_EQ(Narrow(Preprocessed(c.query)), Narrow(c.expected)) << Narrow(c.query);
}

TEST(KIEQueryPreprocessor, KeepsOtherCharactersOnRequest)
{
    // The same text gives "wild card " in the table above, where the flag is off.
    EXPECT_EQ(Narrow(Preprocessed(u"wild*card!", true)), "wild*card!");
    EXPECT_EQ(Narrow(Preprocessed(u"\u03b1\u03b2 x", true)), Narrow(u"\u03b1\u03b2 x"));
    // The other rewrites still run, and a backslash kept as a character is a
    // word mark like the others.
    EXPECT_EQ(Narrow(Preprocessed(u"e-mail!", true)), "\"e mail!\"");
    // With the flag off the backslash becomes a blank and leaves two separate words; here the
    // parts are held together as a phrase.
    EXPECT_EQ(Narrow(Preprocessed(u"a\\b", true)), "\"a b\"");
}

// The engine's own queries keep the wildcard characters alone: what the
// word scanner does not know separates words, as in the indexed text.
TEST(KIEQueryPreprocessor, KeepsTheWildcardCharactersAloneOnRequest)
{
    // The lambda stands in for the helper above, whose bool parameter cannot express the third
    // choice.
    const auto preprocessed = [](const std::u16string& query) {
        std::u16string result;
        KIEQueryPreprocessor::Preprocess(query, PreprocessorLanguage(),
                                         KIEQueryPreprocessor::OtherCharacters::WILDCARDS_KEPT, result);
        return Narrow(result);
    };
    EXPECT_EQ(preprocessed(u"wild*card?!"), "wild*card? ");
    // Each unknown character gives one blank beside those already there: the dash between two
    // spaces makes three in a row. The accented letter is kept, while the Greek letters of the
    // next check are blanked.
    EXPECT_EQ(preprocessed(u"abc \u2014 d\u2019s caf\u00e9; 5% & x"), Narrow(u"abc   d s caf\u00e9  5    x"));
    EXPECT_EQ(preprocessed(u"\u03b1\u03b2 x"), "   x");
}

TEST(KIEQueryPreprocessor, AppendsToTheResultAndLeavesItAloneForAnEmptyQuery)
{
    // The text put in beforehand shows both rules: an empty query must not clear it, and a later
    // query goes behind it with its leading blank intact.
    std::u16string result = u"kept";
    KIEQueryPreprocessor::Preprocess(u"", PreprocessorLanguage(), false, result);
    EXPECT_EQ(Narrow(result), "kept");
    KIEQueryPreprocessor::Preprocess(u" x", PreprocessorLanguage(), false, result);
    EXPECT_EQ(Narrow(result), "kept x");
}

TEST(KIEQueryPreprocessor, DoesNotDependOnTheLanguage)
{
    // A stemming language must give the same text as the one without: "Running" is not to be
    // reduced at this stage.
    const Language porter(Language::PORTER_STEMMING);
    for (const std::u16string query : {u"Running e-mail@x", u"@d=today-3d"}) {
        std::u16string result;
        KIEQueryPreprocessor::Preprocess(query, porter, false, result);
        EXPECT_EQ(result, Preprocessed(query));
    }
}

// Random texts made of the pieces the rewrites look at.
std::u16string RandomQuery(std::mt19937& random)
{
    // Whole keywords and field names are among the pieces because single letters would seldom form
    // them by chance. The blank is listed three times so that it is drawn more often and words get
    // separated.
    static const std::vector<std::u16string> pieces = {
        u" ", u" ", u" ", u"(", u")", u"\"", u"+", u"-", u"<", u">", u"=", u":", u"@", u"/", u",", u".", u"_",
        u"\\", u"#", u"a", u"b", u"x", u"Z", u"1", u"2", u"0", u"9", u"2004", u"01", u"10", u"d", u"h", u"y",
        u"today", u"Today", u"now", u"near", u"NEAR", u"yesterday", u"@d", u"@date", u"\u00e9", u"\ufb01",
        u"\u03b1", u"*", u"!", u"\t",
    };
    // The number counts pieces, not characters, and both ends are included, so 0 gives an empty
    // query now and then.
    std::uniform_int_distribution<std::size_t> length(0, 24);
    std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
    std::u16string query;
    for (std::size_t n = length(random); n > 0; --n)
        query += pieces[piece(random)];
    return query;
}

TEST(KIEQueryPreprocessor, MatchesTheLiteralLoopsOnRandomTexts)
{
    // The seed is fixed, so a run with the same library repeats the same queries and a failure can
    // be reproduced.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> coin(0, 3);
    for (int i = 0; i < 60000; ++i) {
        const std::u16string query = RandomQuery(random);
        // The coin has the values 0 to 3, so about one query in four is run with the other
        // characters kept.
        const bool keep = coin(random) == 0;
        // The model and the engine get the same query and flag, and their results must agree
        // character by character.
        const std::u16string expected = QueryPreprocessorModel::Preprocess(query, keep);
        const std::u16string actual = Preprocessed(query, keep);
        // The test stops at the first difference and prints the query and the flag, which is all
        // that is needed to replay it alone.
        ASSERT_EQ(Narrow(actual), Narrow(expected)) << "query: [" << Narrow(query) << "] keep " << keep;
    }
}

// Hostile texts: half a megabyte of each pattern the rewrites act on, which
// the literal loops would take hours over (bench/QueryParseBench times them).
TEST(KIEQueryPreprocessor, RewritesLongHostileQueries)
{
    // Each pattern repeats something a rewrite reacts to, such as signs, field names, dots or open
    // quotes, so that work which rescans the text at each match would grow with the square of its
    // length.
    const std::u16string patterns[] = {
        u"@", u" #", u"-", u"a-", u"a.b ", u"1.", u"a@b@", u"@a=0000/", u"\"(", u"x:", u"-1 ", u"today-",
        u"a_", u"@ab_",
    };
    for (const std::u16string& pattern : patterns) {
        std::u16string query;
        // The text grows to at least 524,288 UTF-16 units.
        while (query.size() < (1u << 19))
            query += pattern;
        const std::u16string result = Preprocessed(query);
        // The bound is loose because some rewrites drop characters, such as the underscore in a
        // field name. It shows that the bulk of the text comes through; the exact output is
        // compared on the short random texts above.
        EXPECT_GE(result.size(), query.size() / 2) << Narrow(pattern);
    }
}

} // namespace
