#pragma once
// The query language's syntax as the rest of the system sees it: the token
// types (also the node types of the syntax tree), the bounds every query is
// held to, and entries that lex and parse query text into plain copies of the
// tokens and trees, for other libraries, tools and tests. The generated lexer
// and parser and their runtime stay inside this library.
//
// Syntax tree, by node type (texts are UTF-8 as typed):
//   WORD_, DATE_               a word, a date ('2004/01/31@10:30')
//   AND_, OR_                  binary: the two operands; an AND_ made for two
//                              adjacent terms has the text "and", one typed
//                              keeps "and " with its space
//   NOT_                       its operand
//   NEAR_, WEIGHTEDNEAR_       the two operands (words or phrases); the text
//                              of a weighted near holds the weight: 'near:5'
//   DQUOTE_                    a phrase: its words (and operator words), then
//                              the closing DQUOTE_
//   FIELDNAME_                 '@name', alone or with the comparison node and
//                              the value's nodes (a sign, a word and a
//                              relative offset; a date; a phrase; or an
//                              LPAREN_ list whose last child is RPAREN_)
// A query of several expressions that the parser could not join gives the
// first expression's tree followed by the others as its siblings.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <Tolvan/QueryException.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace VorskLanguage {
class Language;
}

namespace Tolvan {

// The numbers never change: every stage that reads a tree compares with them.
struct KEYWORDINDEXENGINE_EXPORT KIEQueryTokenTypes {
    enum Type : std::int32_t {
        END_OF_INPUT = 1,
        AND_ = 4,
        OR_ = 5,
        WS_ = 6,  // white space, never delivered
        NOT_ = 7,
        WORD_ = 8,
        NEAR_ = 9,
        WEIGHTEDNEAR_ = 10,
        LPAREN_ = 11,
        RPAREN_ = 12,
        DQUOTE_ = 13,
        MINUS_ = 14,
        PLUS_ = 15,
        SEMI_ = 16,
        EQUAL_ = 17,
        NOTEQUAL_ = 18,
        LESS_ = 19,
        LESSEQUAL_ = 20,
        GREATER_ = 21,
        GREATEREQUAL_ = 22,
        DATEHOURSEP_ = 23,
        DATE_ = 24,
        FIELDNAME_ = 25,
        NUMBER_ = 26,  // part of other tokens, never delivered
        LETTER_ = 27,  // part of other tokens, never delivered
        DATEDELIM_ = 28,
    };
    static constexpr std::int32_t NUM_TOKENS = 29;
};

// What one query may hold: parentheses nested this deep and this many tokens.
// The parse refuses a larger query with QueryException INVALID_SYNTAX and an
// empty label, so the recursive parser, the walks of later stages and the
// release of a tree stay within a thread's stack.
inline constexpr std::uint32_t KIE_QUERY_MAX_NESTING = 256;
inline constexpr std::uint32_t KIE_QUERY_MAX_TOKENS = 10000;

struct KEYWORDINDEXENGINE_EXPORT KIEQueryToken {
    std::int32_t type = 0;
    std::string text;

    bool operator==(const KIEQueryToken&) const = default;
};

struct KEYWORDINDEXENGINE_EXPORT KIEQueryNode {
    std::int32_t type = 0;
    std::string text;
    std::vector<KIEQueryNode> children;

    bool operator==(const KIEQueryNode&) const = default;
};

// The outcome of one parse.
struct KEYWORDINDEXENGINE_EXPORT KIEQueryParse {
    // The tree: its root and the root's siblings. After an error, the tree of
    // the last grammar rule that completed, or nothing.
    std::vector<KIEQueryNode> trees;
    // The error: a syntax error, or a query beyond the bounds.
    std::optional<QueryException> error;
    // The lexer met a byte no token starts with, or a token cut short ('#a',
    // '2004/1/31'). `error` then holds INVALID_SYNTAX with the lexer's message.
    bool lexerError = false;
    // Whether the tree uses only conjunctions, words, phrases, fields and near
    // operators between two words (true for no tree).
    bool simple = true;
};

namespace KIEQuerySyntax {

// Lexes UTF-8 text as it stands (no preprocessing) into its tokens, the end of
// input excluded. False when the lexer fails; `tokens` then holds those before
// the failure.
KEYWORDINDEXENGINE_EXPORT bool Tokenize(const std::string& utf8, std::vector<KIEQueryToken>& tokens);

// Preprocesses and parses a query as every stage of the engine does.
KEYWORDINDEXENGINE_EXPORT KIEQueryParse Parse(const std::u16string& query, const VorskLanguage::Language& language,
                                              bool keepOtherCharacters);

// The lexer and parser alone, over text already preprocessed (UTF-8).
KEYWORDINDEXENGINE_EXPORT KIEQueryParse ParsePreprocessed(const std::string& utf8);

// The printer over a query text: the query is parsed as every stage does and
// the root of its tree (the partial tree after an error; none for an empty
// query) is written back. `error`, when given, receives the parse's error.
//
// Print: operators and field names as lower-case base forms ('a or b',
// '@title = smith', '@d > today - 3d', '@d = ( 2004/01/01, 2004/02/01 )');
// words as typed, or under `stem` the language's stems of their lower-case
// base forms (the base forms alone for a language without stemmer); with
// `printAnd` every AND is written "and", without it a space.
KEYWORDINDEXENGINE_EXPORT std::u16string Print(const std::u16string& query, const VorskLanguage::Language& language,
                                               bool stem, bool printAnd,
                                               std::optional<QueryException>* error = nullptr);
// The words and field names in tree order, lower-cased (accents kept).
KEYWORDINDEXENGINE_EXPORT std::vector<std::u16string> ExtractWords(const std::u16string& query,
                                                                   const VorskLanguage::Language& language,
                                                                   std::optional<QueryException>* error = nullptr);
// The groups of words the query looks for, each headed by the field it is
// restricted to ("=" values, and "<>" values under a negation).
KEYWORDINDEXENGINE_EXPORT std::vector<std::vector<std::u16string>>
ConvertQuery(const std::u16string& query, const VorskLanguage::Language& language,
             std::optional<QueryException>* error = nullptr);

} // namespace KIEQuerySyntax

} // namespace Tolvan
