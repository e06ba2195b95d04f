// The query grammar: the trees of typical queries, the errors with their
// types and labels, the partial tree left after an error, the bounds on
// nesting and length, and the simple-query test.

#include "QuerySyntaxSupport.h"

#include <VorskLanguage/VorskLanguage.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using QuerySyntaxSupport::Narrow;
using QuerySyntaxSupport::OnSmallStack;
using QuerySyntaxSupport::Render;
using QuerySyntaxSupport::Repeated;
using QuerySyntaxSupport::Wide;
using Tolvan::KIEQueryParse;
using Tolvan::QueryException;
namespace Syntax = Tolvan::KIEQuerySyntax;

// A node is written as its type and text with its children in parentheses. Several trees at the
// top level are separated by " ; ".
struct TreeCase {
    const char* query;
    const char* tree;
};

TEST(KIEQueryParser, BuildsTheTreesOfTypicalQueries)
{
    // An implicit AND has the text 'and', a typed one keeps its blank as 'and '. The implicit one
    // binds tighter than OR, so "a or b c" groups b with c, while typed operators are taken from
    // left to right: "a or b and c" becomes (a or b) and c. Groups leave no node of their own, but
    // a phrase and a parenthesised field value keep their closing mark as the last child.
    const TreeCase cases[] = {
        {"a", "WORD_'a'"},
        {"a b", "AND_'and'(WORD_'a' WORD_'b')"},
        {"a and b", "AND_'and '(WORD_'a' WORD_'b')"},
        {"a b c", "AND_'and'(AND_'and'(WORD_'a' WORD_'b') WORD_'c')"},
        {"a or b c", "OR_'or '(WORD_'a' AND_'and'(WORD_'b' WORD_'c'))"},
        {"a or b and c", "AND_'and '(OR_'or '(WORD_'a' WORD_'b') WORD_'c')"},
        {"A OR B", "OR_'OR '(WORD_'A' WORD_'B')"},
        {"not a", "NOT_'not '(WORD_'a')"},
        {"not a b", "AND_'and'(NOT_'not '(WORD_'a') WORD_'b')"},
        {"a near b", "NEAR_'near '(WORD_'a' WORD_'b')"},
        {"a near:3 b", "WEIGHTEDNEAR_'near:3'(WORD_'a' WORD_'b')"},
        {"\"a b\" near c", "NEAR_'near '(DQUOTE_'\"'(WORD_'a' WORD_'b' DQUOTE_'\"') WORD_'c')"},
        {"(a or b) c", "AND_'and'(OR_'or '(WORD_'a' WORD_'b') WORD_'c')"},
        {"a (b or c)", "AND_'and'(WORD_'a' OR_'or '(WORD_'b' WORD_'c'))"},
        {"((a))", "WORD_'a'"},
        {"\"x y\"", "DQUOTE_'\"'(WORD_'x' WORD_'y' DQUOTE_'\"')"},
        {"\"a or (b) - c: d@ = e\"",
         "DQUOTE_'\"'(WORD_'a' OR_'or ' WORD_'b' WORD_'c' WORD_'d' WORD_'e' DQUOTE_'\"')"},
        {"@author=smith", "FIELDNAME_'@author'(EQUAL_'=' WORD_'smith')"},
        {"@author==smith", "FIELDNAME_'@author'(EQUAL_'==' WORD_'smith')"},
        {"@date>today -3d", "FIELDNAME_'@date'(GREATER_'>' WORD_'today' MINUS_'-' WORD_'3d')"},
        {"@d<=today +2d", "FIELDNAME_'@d'(LESSEQUAL_'<=' WORD_'today' PLUS_'+' WORD_'2d')"},
        {"@n=-5", "FIELDNAME_'@n'(EQUAL_'=' MINUS_'-' WORD_'5')"},
        {"@d>=2004/01/01@10:30", "FIELDNAME_'@d'(GREATEREQUAL_'>=' DATE_'2004/01/01@10:30')"},
        {"@t<>\"a b\"", "FIELDNAME_'@t'(NOTEQUAL_'<>' DQUOTE_'\"'(WORD_'a' WORD_'b' DQUOTE_'\"'))"},
        {"@date=(2004/01/01, 2004/02/01)",
         "FIELDNAME_'@date'(EQUAL_'=' LPAREN_'('(DATE_'2004/01/01' DATE_'2004/02/01' RPAREN_')'))"},
        {"@d=(today -1d today)", "FIELDNAME_'@d'(EQUAL_'=' LPAREN_'('(WORD_'today' MINUS_'-' WORD_'1d' "
                                 "WORD_'today' RPAREN_')'))"},
        {"@d=(a -b)", "FIELDNAME_'@d'(EQUAL_'=' LPAREN_'('(WORD_'a' MINUS_'-' WORD_'b' RPAREN_')'))"},
        {"@d=(-5 \"x\")", "FIELDNAME_'@d'(EQUAL_'=' LPAREN_'('(MINUS_'-' WORD_'5' DQUOTE_'\"'(WORD_'x' "
                          "DQUOTE_'\"') RPAREN_')'))"},
        {"@author", "FIELDNAME_'@author'"},
        {"x @author", "AND_'and'(WORD_'x' FIELDNAME_'@author')"},
        {"a and", "AND_'and'(WORD_'a' WORD_'and')"},
        // What cannot continue the query ends it silently.
        {"(a) near b", "WORD_'a'"},
        {"a near b near c", "NEAR_'near '(WORD_'a' WORD_'b')"},
        {"@d=2004/01/01 2004/02/02", "FIELDNAME_'@d'(EQUAL_'=' DATE_'2004/01/01')"},
        {"a ) b", "WORD_'a'"},
        // A term is not joined to the next one when a slash follows within
        // five tokens: the further expressions become siblings.
        {"a b @d=2004/01/01 /", "WORD_'a' ; WORD_'b' ; FIELDNAME_'@d'(EQUAL_'=' DATE_'2004/01/01')"},
        {"(a b @d=2004/01/01) /", "WORD_'a' ; WORD_'b' ; FIELDNAME_'@d'(EQUAL_'=' DATE_'2004/01/01')"},
        // A group of such siblings joined to a term gives all of them as the
        // implicit AND's operands.
        {"x (a b @d=2004/01/01) /", "AND_'and'(WORD_'x' WORD_'a' WORD_'b' FIELDNAME_'@d'(EQUAL_'=' DATE_'2004/01/01'))"},
        {"a near:5 or", "WEIGHTEDNEAR_'near:5'(WORD_'a' WORD_'or')"},
        {"@a=b c", "AND_'and'(FIELDNAME_'@a'(EQUAL_'=' WORD_'b') WORD_'c')"},
    };
    for (const TreeCase& c : cases) {
        // This entry point skips the preprocessor, so the rows test the grammar on exactly the
        // text given, including text the preprocessor would have rewritten first.
        const KIEQueryParse parse = Syntax::ParsePreprocessed(c.query);
        // The label in the message is read only when the check fails, which is when the error is
        // set, so a passing row does not touch an empty optional.
        EXPECT_FALSE(parse.error) << c.query << ": " << Narrow(parse.error->GetLabel());
        // The whole list of trees is rendered, so an unexpected extra sibling fails the row too.
        EXPECT_EQ(Render(parse.trees), c.tree) << c.query;
    }
}

// One rejected query, with the kind of error, the text the error points at and what is left of the
// tree.
struct ErrorCase {
    const char* query;
    // A fault in a field expression, such as a comparison without a value, has its own type, and
    // so has an empty phrase. A sign without a word after it is plain invalid syntax even inside a
    // field value: compare "@d=(a" with "@d=(a -".
    QueryException::ExceptionTypes type;
    // The label is not always the token that is out of place. In "a = b" it is "b", the token
    // after the stray "=", while in ") a" it is the parenthesis itself.
    const char* label;
    // A finished phrase or the content of an open group can survive the error, as in "(a". A lone
    // word before a stray operator does not: "a = b" leaves nothing.
    const char* partialTree;
};

// An error at the end of the query is labelled with the last token read
// (blanks dropped): only a query without tokens has an empty label.
TEST(KIEQueryParser, ReportsSyntaxErrorsWithTheirTypeAndLabel)
{
    // The two labels for "and" show the rule on blanks. In "a and " the error lies at the end, so
    // the blank is dropped; in "and " the operator itself is unexpected and its text is given
    // whole.
    const ErrorCase cases[] = {
        {"a and ", QueryException::INVALID_SYNTAX, "and", ""},
        {"a near ", QueryException::INVALID_SYNTAX, "near", ""},
        {"", QueryException::INVALID_SYNTAX, "", ""},
        {"   ", QueryException::INVALID_SYNTAX, "", ""},
        {"and ", QueryException::INVALID_SYNTAX, "and ", ""},
        {"a = b", QueryException::INVALID_SYNTAX, "b", ""},
        {"\"x y\" = z", QueryException::INVALID_SYNTAX, "z", "DQUOTE_'\"'(WORD_'x' WORD_'y' DQUOTE_'\"')"},
        {"\"\"", QueryException::INVALID_EXACT_PHRASE, "\"", ""},
        {"\"a @b\"", QueryException::INVALID_SYNTAX, "\"", ""},
        {"\"a", QueryException::INVALID_SYNTAX, "a", ""},
        {"(a", QueryException::INVALID_SYNTAX, "a", "WORD_'a'"},
        {"@date>", QueryException::INVALID_CUSTOM_FIELD, ">", ""},
        {"@a near b", QueryException::INVALID_CUSTOM_FIELD, "@a", ""},
        {"@d=()", QueryException::INVALID_CUSTOM_FIELD, ")", ""},
        {"@d=(a", QueryException::INVALID_CUSTOM_FIELD, "a", ""},
        {"@d=(a -", QueryException::INVALID_SYNTAX, "-", ""},
        {"@d=today - )", QueryException::INVALID_SYNTAX, ")", ""},
        {"not not a", QueryException::INVALID_SYNTAX, "a", ""},
        {"31/01/2004", QueryException::INVALID_SYNTAX, "01", ""},
        {") a", QueryException::INVALID_SYNTAX, ")", ""},
        {"a near:5 or ", QueryException::INVALID_SYNTAX, "or", ""},
        {"a @d 2004/01/01", QueryException::INVALID_CUSTOM_FIELD, "@d", ""},
        {"a b c d 31/01", QueryException::INVALID_SYNTAX, "01", ""},
    };
    for (const ErrorCase& c : cases) {
        const KIEQueryParse parse = Syntax::ParsePreprocessed(c.query);
        // The test stops here if no error is set, because the checks below dereference it.
        ASSERT_TRUE(parse.error) << c.query << " gives " << Render(parse.trees);
        // These texts consist of valid tokens, so the refusal must come from the grammar and not
        // from the lexer.
        EXPECT_FALSE(parse.lexerError) << c.query;
        EXPECT_EQ(parse.error->GetExceptionType(), c.type) << c.query;
        EXPECT_EQ(Narrow(parse.error->GetLabel()), c.label) << c.query;
        EXPECT_EQ(Render(parse.trees), c.partialTree) << c.query;
    }
}

TEST(KIEQueryParser, PassesLexerErrorsOn)
{
    // Each text holds something the lexer refuses: a date with a one-digit month, a leading "#", a
    // near: without a width and a word that starts with a dot.
    for (const char* query : {"2004/1/31", "#a", "a near:", "x .5"}) {
        const KIEQueryParse parse = Syntax::ParsePreprocessed(query);
        // The flag is what tells these errors from those of the grammar, since both carry the type
        // INVALID_SYNTAX.
        EXPECT_TRUE(parse.lexerError) << query;
        ASSERT_TRUE(parse.error) << query;
        EXPECT_EQ(parse.error->GetExceptionType(), QueryException::INVALID_SYNTAX) << query;
        // The wording of the label is left open here; it must only not be empty.
        EXPECT_FALSE(parse.error->GetLabel().empty()) << query;
    }
}

// The whole front: preprocessing repairs what the grammar would reject.
TEST(KIEQueryParser, ParsesWhatThePreprocessorWrites)
{
    const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);
    // Several of these texts would fail or parse differently without the first pass. "31/01/2004"
    // is a syntax error in the table above but becomes a phrase of three words here, "(a or b"
    // gets its missing parenthesis, and the "#" that the lexer refuses turns into a blank.
    const TreeCase cases[] = {
        {"e-mail", "DQUOTE_'\"'(WORD_'e' WORD_'mail' DQUOTE_'\"')"},
        {"@d<Today+3d", "FIELDNAME_'@d'(LESS_'<' WORD_'today' PLUS_'+' WORD_'3d')"},
        {"@date>Today-3d", "FIELDNAME_'@date'(GREATER_'>' WORD_'today' MINUS_'-' WORD_'3d')"},
        {"(a or b", "OR_'or '(WORD_'a' WORD_'b')"},
        {"#tag", "WORD_'tag'"},
        {"31/01/2004", "DQUOTE_'\"'(WORD_'31' WORD_'01' WORD_'2004' DQUOTE_'\"')"},
        {"caf\u00e9 \u00e6on", "AND_'and'(WORD_'caf\xc3\xa9' WORD_'aeon')"},
    };
    for (const TreeCase& c : cases) {
        const KIEQueryParse parse = Syntax::Parse(Wide(c.query), language, false);
        EXPECT_FALSE(parse.error) << c.query;
        EXPECT_EQ(Render(parse.trees), c.tree) << c.query;
    }
    // Nothing left after preprocessing: no tree and no error.
    const KIEQueryParse empty = Syntax::Parse(u"", language, false);
    EXPECT_TRUE(empty.trees.empty());
    EXPECT_FALSE(empty.error);
    // Blanked characters leave spaces, which are no query.
    const KIEQueryParse blanks = Syntax::Parse(u"!!!", language, false);
    ASSERT_TRUE(blanks.error);
    EXPECT_EQ(blanks.error->GetExceptionType(), QueryException::INVALID_SYNTAX);
}


TEST(KIEQueryParser, RefusesQueriesBeyondTheBounds)
{
    const std::size_t nesting = Tolvan::KIE_QUERY_MAX_NESTING;
    // Exactly as many groups as the bound allows are accepted, and since groups leave no node the
    // tree is just the word.
    const KIEQueryParse deepest = Syntax::ParsePreprocessed(Repeated("(", nesting) + "a" + Repeated(")", nesting));
    EXPECT_FALSE(deepest.error);
    EXPECT_EQ(Render(deepest.trees), "WORD_'a'");

    // One more level is refused although the parentheses balance. The label is the opening
    // parenthesis, and the error counts as one of the grammar.
    const KIEQueryParse tooDeep =
        Syntax::ParsePreprocessed(Repeated("(", nesting + 1) + "a" + Repeated(")", nesting + 1));
    ASSERT_TRUE(tooDeep.error);
    EXPECT_FALSE(tooDeep.lexerError);
    EXPECT_EQ(tooDeep.error->GetExceptionType(), QueryException::INVALID_SYNTAX);
    EXPECT_EQ(Narrow(tooDeep.error->GetLabel()), "(");

    // Siblings of nested groups do not add up.
    const KIEQueryParse wide = Syntax::ParsePreprocessed(Repeated("(a) ", 1000));
    EXPECT_FALSE(wide.error);

    const std::size_t tokens = Tolvan::KIE_QUERY_MAX_TOKENS;
    // Each piece is one token, so this text fills the token bound exactly, and the one below goes
    // over it by a single word.
    const KIEQueryParse longest = Syntax::ParsePreprocessed(Repeated("a ", tokens));
    EXPECT_FALSE(longest.error);
    // The test stops on a wrong count because the next check indexes the first tree.
    ASSERT_EQ(longest.trees.size(), 1u);
    EXPECT_EQ(longest.trees[0].type, Tolvan::KIEQueryTokenTypes::AND_);

    const KIEQueryParse tooLong = Syntax::ParsePreprocessed(Repeated("a ", tokens + 1));
    ASSERT_TRUE(tooLong.error);
    EXPECT_EQ(tooLong.error->GetExceptionType(), QueryException::INVALID_SYNTAX);
    EXPECT_EQ(Narrow(tooLong.error->GetLabel()), "a");

    // The longest phrase and the longest chain of operators are released
    // without recursion.
    const KIEQueryParse phrase = Syntax::ParsePreprocessed("\"" + Repeated("w ", tokens - 2) + "\"");
    EXPECT_FALSE(phrase.error);
    // The first word is one token and each further piece adds two. With a bound of 10 that would
    // be four pieces and 9 tokens, the longest such chain that fits. The chain nests to the left,
    // so its depth grows with its length.
    const KIEQueryParse chain = Syntax::ParsePreprocessed("a" + Repeated(" or a", tokens / 2 - 1));
    EXPECT_FALSE(chain.error);
}

// A megabyte of each pattern, through the whole front: parsed or refused.
TEST(KIEQueryParser, ParsesOrRefusesMegabyteQueries)
{
    const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);
    // Of the accepted patterns, ")" leaves nothing because unmatched closing parentheses are
    // dropped, and "x" makes a single huge word, which is one token. The words of "word " are
    // valid by themselves and are refused for their number.
    const struct {
        const char* piece;
        bool refused;
    } cases[] = {
        {"(", true}, {" #", true}, {"@", true}, {"-", true}, {"word ", true}, {")", false}, {"\"", true},
        {"x", false}, {"(a) ", true}, {"not ", true}, {"a or ", true},
    };
    for (const auto& c : cases) {
        std::string query;
        // Pieces are added until the text has at least 1,048,576 bytes, so it may exceed that by
        // less than one piece.
        while (query.size() < (1u << 20))
            query += c.piece;
        // The result is declared outside the callable, which fills it through the capture by
        // reference, so that it can be checked after OnSmallStack returns.
        KIEQueryParse parse;
        OnSmallStack([&] { parse = Syntax::Parse(Wide(query), language, false); });
        EXPECT_EQ(parse.error.has_value(), c.refused) << c.piece;
    }
    // The deepest nesting and the longest chains the bounds allow.
    const std::size_t nesting = Tolvan::KIE_QUERY_MAX_NESTING;
    const std::size_t tokens = Tolvan::KIE_QUERY_MAX_TOKENS;
    // The pieces of the last text have four tokens each, the two parentheses, "not" and the word,
    // so a fifth of the bound in pieces uses about four fifths of the tokens. It covers many
    // groups side by side, where the first text covers groups inside each other.
    for (const std::string& query :
         {Repeated("(", nesting) + "a" + Repeated(")", nesting), "a" + Repeated(" or a", tokens / 2 - 1),
          Repeated("a ", tokens), Repeated("(not a) ", tokens / 5)}) {
        KIEQueryParse parse;
        OnSmallStack([&] { parse = Syntax::ParsePreprocessed(query); });
        // The message shows just the first 20 bytes, since the whole text would flood the output.
        EXPECT_FALSE(parse.error) << query.substr(0, 20);
    }
}

TEST(KIEQueryParser, TellsSimpleQueries)
{
    // OR, NOT and <> make a query not simple, and so does a phrase as an operand of near. The same
    // phrase joined by an implicit AND leaves it simple, as do plain words around near, with or
    // without a width.
    const struct {
        const char* query;
        bool simple;
    } cases[] = {
        {"a b", true},
        {"a and b", true},
        {"a near b", true},
        {"a near:5 b", true},
        {"@x=y", true},
        {"\"a b\" c", true},
        {"a or b", false},
        {"not a", false},
        {"@x<>y", false},
        {"\"a b\" near c", false},
        {"a near \"b c\"", false},
        {"a near b not c", false},
        {"a near b c", true},
    };
    for (const auto& c : cases) {
        const KIEQueryParse parse = Syntax::ParsePreprocessed(c.query);
        EXPECT_FALSE(parse.error) << c.query;
        EXPECT_EQ(parse.simple, c.simple) << c.query;
    }
    // The empty text is a syntax error for this entry point, yet the flag is still true: simple
    // does not mean that the query was parsed without error.
    EXPECT_TRUE(Syntax::ParsePreprocessed("").simple);
}

} // namespace
