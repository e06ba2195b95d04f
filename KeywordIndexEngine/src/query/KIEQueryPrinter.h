#pragma once
// Query syntax trees back to text and word lists. Pinned results key their
// documents by the printed normal form (lower-case base forms, stems),
// the parsed query prints its operands and values, the expanded query its
// rewritten tree; did-you-mean and the query statistics read the words,
// highlighting the groups. Include only from sources listed as the grammar's
// callers (the runtime stays private to this library).
//
// The walks follow chains of operators without recursion (a query of
// KIE_QUERY_MAX_TOKENS words is an operator chain that deep); they recurse
// only into parenthesised operands, which KIE_QUERY_MAX_NESTING bounds.
//
// Stateless; reentrant.

#include <antlr/AST.hpp>

#include <string>
#include <vector>

namespace VorskLanguage {
class Language;
}

namespace Tolvan {

class KIEQueryPrinter {
public:
    KIEQueryPrinter() = delete;

    // Appends `node` as query text to `out`, then strips leading and trailing
    // blanks from the whole of `out`. Operator and field texts are written as
    // lower-case base forms ('a or b', '@title = smith', '@d > today - 3d',
    // '@d = ( 2004/01/01, 2004/02/01 )'). Words stay as typed; under `stem`
    // they become the stems of their lower-case base forms (the base forms
    // alone for a language without stemmer, or no language). With
    // `printAnd` an AND, typed or implicit, is written "and"; without it
    // only a space separates its operands. A word, or a signed value, moves
    // `node` forward to its last node (a relative offset's word).
    static void Print(const VorskLanguage::Language* language, bool stem, bool printAnd, antlr::RefAST& node,
                      std::u16string& out);

    // Appends the words and field names of `node` in tree order, lower-cased
    // (accents kept) and stripped: '@A=Foo bar' gives "@a", "foo", "bar".
    // Moves `node` like Print.
    static void ExtractWords(antlr::RefAST& node, std::vector<std::u16string>& words);

    // Appends the groups of words the query looks for, lower-cased, each
    // restricted to a field ('@t') as its first element when it is the
    // value of an "=" (or a negated "<>") comparison: a word, a phrase's
    // words, a value list's items one by one. Negated words and other
    // comparisons give nothing.
    static void ConvertQuery(const antlr::RefAST& node, std::vector<std::vector<std::u16string>>& groups);

private:
    static void ConvertQuery(const antlr::RefAST& node, std::vector<std::vector<std::u16string>>& groups,
                             bool inverted, const std::u16string& field);
};

// The node texts as UTF-16, and back.
std::u16string KIEQueryNodeText(const antlr::RefAST& node);
std::string KIEQueryNarrowText(const std::u16string& text);

// Appends the form a stemmed print gives one word: the stem of its
// lower-case base form (the base form alone for a language without stemmer,
// or no language).
void KIEQueryStemmedWord(const VorskLanguage::Language* language, const std::u16string& word, std::u16string& out);

} // namespace Tolvan
