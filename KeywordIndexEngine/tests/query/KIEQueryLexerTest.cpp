// The query lexer: token types and texts, keywords with their trailing space
// or colon, dates, field names, and the bytes it refuses.

#include "QuerySyntaxSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using QuerySyntaxSupport::Render;
using Tolvan::KIEQueryToken;
namespace Syntax = Tolvan::KIEQuerySyntax;

// Renders the tokens of a text that must be accepted. The check does not abort, so after a refusal
// the tokens read up to that point are still returned and show up in the caller's comparison.
std::string Lexed(const std::string& text)
{
    std::vector<KIEQueryToken> tokens;
    EXPECT_TRUE(Syntax::Tokenize(text, tokens)) << text;
    return Render(tokens);
}

// Tokens are written as the type followed by the matched text in quotes, separated by spaces, so
// blanks swallowed by a keyword are visible.
struct LexerCase {
    const char* text;
    const char* tokens;
};

TEST(KIEQueryLexer, CutsQueriesIntoTokens)
{
    // A keyword needs a blank after it, and that blank belongs to its text: "a and" ends in a
    // word, and "android" is not cut. Operators take the longest match, so "===" becomes "==" and
    // "=". A plus sign is a token at the start of a word but part of the word further on.
    const LexerCase cases[] = {
        {"", ""},
        {" \t\r\n',", ""},
        {"a and b", "WORD_'a' AND_'and ' WORD_'b'"},
        {"a and", "WORD_'a' WORD_'and'"},
        {"a AND b Or c", "WORD_'a' AND_'AND ' WORD_'b' OR_'Or ' WORD_'c'"},
        {"android order notary", "WORD_'android' WORD_'order' WORD_'notary'"},
        {"not x", "NOT_'not ' WORD_'x'"},
        {"nearby", "WORD_'nearby'"},
        {"NEAR 5", "NEAR_'NEAR ' WORD_'5'"},
        {"near:5", "WEIGHTEDNEAR_'near:5'"},
        {"Near:x9", "WEIGHTEDNEAR_'Near:x9'"},
        {"o'neil", "WORD_'o' WORD_'neil'"},
        {"a,b", "WORD_'a' WORD_'b'"},
        {"2004/01/31", "DATE_'2004/01/31'"},
        {"2004/01/31@10:30", "DATE_'2004/01/31@10:30'"},
        {"2004/01/31@10:30:15", "DATE_'2004/01/31@10:30:15'"},
        {"2004/01/3110:30", "DATE_'2004/01/3110:30'"},
        {"2004/01/31@ x", "DATE_'2004/01/31@' WORD_'x'"},
        {"2004", "WORD_'2004'"},
        {"31/01/2004", "WORD_'31' DATEDELIM_'/' WORD_'01' DATEDELIM_'/' WORD_'2004'"},
        {"@author", "FIELDNAME_'@author'"},
        {"@ x", "DATEHOURSEP_'@' WORD_'x'"},
        {"x==y", "WORD_'x' EQUAL_'==' WORD_'y'"},
        {"x===y", "WORD_'x' EQUAL_'==' EQUAL_'=' WORD_'y'"},
        {"a<=b", "WORD_'a' LESSEQUAL_'<=' WORD_'b'"},
        {"a<>b a<b a>b a>=b", "WORD_'a' NOTEQUAL_'<>' WORD_'b' WORD_'a' LESS_'<' WORD_'b' WORD_'a' GREATER_'>' "
                              "WORD_'b' WORD_'a' GREATEREQUAL_'>=' WORD_'b'"},
        {"+a", "PLUS_'+' WORD_'a'"},
        {"a+", "WORD_'a+'"},
        {"x++ c# e-mail 3.5 a;b^c$%&", "WORD_'x++' WORD_'c#' WORD_'e-mail' WORD_'3.5' WORD_'a;b^c$%&'"},
        {"-a", "MINUS_'-' WORD_'a'"},
        {"*ab?", "WORD_'*ab?'"},
        {"_x", "WORD_'_x'"},
        {"(\"a\":)", "LPAREN_'(' DQUOTE_'\"' WORD_'a' DQUOTE_'\"' SEMI_':' RPAREN_')'"},
        {"caf\xc3\xa9 \xce\xb1\xce\xb2", "WORD_'caf\xc3\xa9' WORD_'\xce\xb1\xce\xb2'"},
        {"\xc3\x89T\xc3\x89", "WORD_'\xc3\x89T\xc3\x89'"},
    };
    for (const LexerCase& c : cases)
        EXPECT_EQ(Lexed(c.text), c.tokens) << c.text;
}

TEST(KIEQueryLexer, RefusesBytesNoTokenStartsWith)
{
    // Four digits and a slash commit the lexer to a date: "2004/1/31" is refused and does not fall
    // back to the word "2004". In the same way "@1" after a date must go on as a time, whereas "@"
    // before a blank is accepted.
    const LexerCase cases[] = {
        {"#a", ""},
        {"a !b", "WORD_'a'"},
        {".5", ""},
        {"x $", "WORD_'x'"},
        {"2004/1/31", ""},
        {"2004/01/31@1", ""},
        {"near:", ""},
        {"a near:", "WORD_'a'"},
    };
    for (const LexerCase& c : cases) {
        // The vector is new for each case because the tokens found before the refused byte remain
        // in it and are compared below.
        std::vector<KIEQueryToken> tokens;
        EXPECT_FALSE(Syntax::Tokenize(c.text, tokens)) << c.text;
        EXPECT_EQ(Render(tokens), c.tokens) << c.text;
    }
    std::vector<KIEQueryToken> tokens;
    // The length is given explicitly, since a string built from the literal alone would end at the
    // zero byte. That byte is refused and not taken as the end of the text.
    EXPECT_FALSE(Syntax::Tokenize(std::string("a\0b", 3), tokens));
    EXPECT_EQ(Render(tokens), "WORD_'a'");
}

// Keywords are matched with ASCII letters lowered, whatever the locale; the
// bytes of UTF-8 sequences are words as they are.
TEST(KIEQueryLexer, IgnoresTheProcessLocale)
{
    // The name is copied into a string because later setlocale calls may overwrite the buffer the
    // returned pointer refers to.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C.UTF-8", "en_US.ISO-8859-1", "tr_TR.ISO-8859-9"}) {
        // A null result means that the locale is not installed; the current locale is then
        // unchanged and the case is skipped.
        if (std::setlocale(LC_ALL, locale) == nullptr)
            continue;
        EXPECT_EQ(Lexed("NOT \xc3\x89 AND I OR \xdd"), "NOT_'NOT ' WORD_'\xc3\x89' AND_'AND ' WORD_'I' OR_'OR ' WORD_'\xdd'")
            << locale;
    }
    // The locale belongs to the whole process, so it is put back for the tests that run
    // afterwards.
    std::setlocale(LC_ALL, before.c_str());
}

} // namespace
