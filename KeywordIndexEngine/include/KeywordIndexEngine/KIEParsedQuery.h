#pragma once
// A query text as flat lists of what it asks for: the words that must occur,
// the alternatives of OR operators, the excluded operands of NOT operators,
// the exact phrases, the custom-field comparisons (aliases resolved) and
// the proximity expressions, and whether the parser met an error. The
// container sizes its query threads by it (IsQuerySimple); the instance's
// parse-query request returns its lists.
//
// Lists are read from the root of the syntax tree (further trees the
// parser leaves beside the root are not collected). Operands, values and
// phrases are printed as the query printer writes them with "and" for
// every AND: words as typed, operators and field names in lower case.
// After a syntax error the lists hold what the partial tree yields.
//
// Complete when constructed; read-only afterwards, so any thread may read it.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <Tolvan/QueryExpressions.h>

#include <KeywordIndexEngine/KIECustomFieldAliases.h>

#include <string>
#include <vector>

namespace VorskLanguage {
class Language;
}

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT KIEParsedQuery {
public:
    // Parses `query` (preprocessed with `language`, unknown characters
    // blanked). With `aliases`, a field name that is an alias becomes its
    // field ('@Writer' -> '@author'); a name that is none keeps its letter
    // case. Never throws for a bad query.
    KIEParsedQuery(const std::u16string& query, const VorskLanguage::Language& language,
                   const KIECustomFieldAliases* aliases);

    // Words reached from the root through AND operators only.
    const std::vector<std::u16string>& MandatoryTerms() const { return m_MandatoryTerms; }
    // For each OR reached: its first operand, then its second, printed.
    const std::vector<std::u16string>& OptionalTerms() const { return m_OptionalTerms; }
    // For each NOT reached: its operand printed.
    const std::vector<std::u16string>& ExcludedTerms() const { return m_ExcludedTerms; }
    // Each phrase reached, printed with its double quotes.
    const std::vector<std::u16string>& ExactPhrases() const { return m_ExactPhrases; }
    const std::vector<FieldExpression>& FieldExpressions() const { return m_FieldExpressions; }
    const std::vector<NearExpression>& NearExpressions() const { return m_NearExpressions; }
    // The parser met an error.
    bool QueryException() const { return m_QueryException; }

    // At most two mandatory terms, at most one optional term, and nothing
    // else.
    bool IsQuerySimple() const;

private:
    friend struct ParsedQueryWalk;

    std::vector<std::u16string> m_MandatoryTerms;
    std::vector<std::u16string> m_OptionalTerms;
    std::vector<std::u16string> m_ExcludedTerms;
    std::vector<std::u16string> m_ExactPhrases;
    std::vector<FieldExpression> m_FieldExpressions;
    std::vector<NearExpression> m_NearExpressions;
    bool m_QueryException = false;
    KIECustomFieldAliases::AliasMap m_Aliases;
};

} // namespace Tolvan
