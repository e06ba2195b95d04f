#pragma once
// The first stage of every query: the text a user typed becomes the text the
// query lexer and parser read. It keeps what the query language knows, blanks
// the characters it does not know, and repairs the common forms of user input
// that the grammar would reject or misread:
//   - a sign glued to a relative-date keyword: 'Today+3d' -> 'today +3d';
//   - "@" inside a word, and "_", "-", ".", "\", "/" or ":" inside a word where
//     they are not part of a field name, a date, a time, a decimal value, a
//     relative-date offset or a weighted near: the mark becomes a space and the
//     word around it an exact phrase ('e-mail' -> '"e mail"');
//   - a hyphen or underscore inside a field name is removed ('@my-field');
//   - parentheses are balanced (unmatched ")" dropped, missing ")" appended,
//     parentheses inside a phrase blanked) and an odd last double quote is
//     removed.
// The text is UTF-16; callers convert the result to UTF-8 for the lexer.
//
// Every rewrite is one forward pass over the text with running counts, so the
// cost stays linear in the length of the query, however hostile it is.
//
// All operations are static and keep no state: any thread may call them.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <string>

namespace VorskLanguage {
class Language;
}

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT KIEQueryPreprocessor {
public:
    KIEQueryPreprocessor() = delete;

    // Appends the rewritten `query` to `result` (callers pass it empty). An
    // empty query leaves `result` unchanged. Ligatures are spelled out; then a
    // character that is neither a word character ("0"-"9", "A"-"Z", "a"-"z",
    // the Latin-1 letters but U+00D7, U+00DE, U+00F7 and U+00FE), nor "+" or
    // "#", nor one of the query language's delimiters (space, tab, CR, LF and
    // ( ) " + - < > = : @ / , . _) becomes a space, unless
    // `keepOtherCharacters`. A "#" survives only right after a character other
    // than a space. The output does not depend on the language.
    static void Preprocess(const std::u16string& query, const VorskLanguage::Language& language,
                           bool keepOtherCharacters, std::u16string& result);

    // What becomes of the characters the filter above blanks.
    enum class OtherCharacters {
        BLANKED,
        // "*" and "?" survive, the others are blanked: a query with
        // wildcards is then cut into words as the indexed text was (a dash,
        // a typographic apostrophe or a trailing "!" separates words).
        WILDCARDS_KEPT,
        KEPT,
    };
    static void Preprocess(const std::u16string& query, const VorskLanguage::Language& language,
                           OtherCharacters others, std::u16string& result);

private:
    // The rewrites Preprocess runs after its character filter, in this order.
    static void ManageSpecialCharInDate(std::u16string& text);
    static void ManageCustomFieldDelim(std::u16string& text);
    static void BalanceParAndQuotes(std::u16string& text);
    static void ManageHyphenAndUnderscore(std::u16string& text);
};

} // namespace Tolvan
