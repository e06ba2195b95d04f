#pragma once
// How a thesaurus widens a query: every word and phrase the thesaurus knows
// becomes its thesaurus form, and the query is printed back. An "or" entry
// gives an OR group of the word as typed and its synonyms
// ('car' -> '(car OR automobile OR auto)'), a "replace" entry its synonym;
// a synonym or word with a space in it is quoted. Words are looked up by
// their lower-case base forms. Negated words are never expanded, nor are
// the operands of a proximity operator (they stay, but count as known).
// With `expandFields`, the value of an "=" comparison is expanded too, as a
// value list ('@t = (car, automobile, auto)').
//
// The text is empty when the thesaurus knows nothing of the query. Parse
// errors are not reported: the partial tree is expanded. The instance's
// expanded-query request returns the text.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <string>

namespace VorskLanguage {
class Thesaurus;
}

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT KIEExpandedQuery {
public:
    // `thesaurus` is only read, and only during construction.
    KIEExpandedQuery(const std::u16string& query, const VorskLanguage::Thesaurus& thesaurus, bool expandFields);

    const std::u16string& ExpandedQuery() const { return m_ExpandedQuery; }

private:
    friend struct ExpandedQueryWalk;

    const VorskLanguage::Thesaurus* m_Thesaurus;
    bool m_ExpandFields;
    bool m_Expanded = false;
    std::u16string m_ExpandedQuery;
};

} // namespace Tolvan
