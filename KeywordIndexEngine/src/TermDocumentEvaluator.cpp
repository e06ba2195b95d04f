/*
 * Keeps the inputs for evaluating a query tree against one slice and supplies plain answers to the
 * evaluation calls, which build no results here. The one answer that depends on the object's state
 * compares the term count with its limit. Two further mappings turn a node's token type into a
 * small code and depend on nothing else.
 */
#include "TermDocumentEvaluator.h"

#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/TermEvaluationSlice.h>

namespace Tolvan {

const Vorsk::BitVector TermDocumentEvaluator::m_sEmptyBitVector;

TermDocumentEvaluator::TermDocumentEvaluator(const Vorsk::BitVector& allowedDocuments, const antlr::RefAST& tree,
                                             const TermEvaluationSlice& slice,
                                             const Vorsk::SmartPtrToConst<Lexicon>& lexicon,
                                             const Vorsk::SmartPtrToConst<RotatedLexicon>& rotatedLexicon,
                                             bool deferPositionalChecks, bool loadPositions,
                                             std::int32_t timeZoneBias, std::uint32_t maxTerms,
                                             std::uint32_t maxWildcardTerms, std::uint32_t& termCount,
                                             const Vorsk::BitVector& restriction)
    : m_Tree(tree), m_Slice(slice), m_Lexicon(lexicon), m_RotatedLexicon(rotatedLexicon),
      m_AllowedDocuments(allowedDocuments), m_Restriction(restriction),
      m_DeferPositionalChecks(deferPositionalChecks), m_LoadPositions(loadPositions), m_TimeZoneBias(timeZoneBias),
      m_MaxTerms(maxTerms), m_MaxWildcardTerms(maxWildcardTerms), m_TermCount(termCount)
{
}

TermDocumentEvaluator::~TermDocumentEvaluator() = default;

// Neither word set is read or filled. The comparison is strict: with a limit of 100, a count of
// 100 gives false and 101 gives true.
bool TermDocumentEvaluator::EvaluateNode(WordSet&, WordSet&)
{
    return m_TermCount > m_MaxTerms;
}

// Leaves every argument as the caller passed it.
bool TermDocumentEvaluator::GetResultingDocuments(DocumentIDs&, Importances&, const Vorsk::RefCount<RankingEngine>&,
                                                  RankedList&, std::uint32_t)
{
    return false;
}

// 0 is the code of NOT_, not a sign of "no operator"; that is -1.
std::int32_t TermDocumentEvaluator::GetOperatorType(std::int32_t nodeType)
{
    switch (nodeType) {
    case KIEQueryTokenTypes::AND_:
    case KIEQueryTokenTypes::OR_:
    case KIEQueryTokenTypes::NEAR_:
    case KIEQueryTokenTypes::WEIGHTEDNEAR_:
        return 1;
    case KIEQueryTokenTypes::NOT_:
        return 0;
    default:
        return -1;
    }
}

// OR_ is set apart from the AND_ and near operators here, while NOT_ falls to the default, so 0
// cannot tell it from a node that is no operator.
std::uint32_t TermDocumentEvaluator::GetTermType(std::int32_t nodeType)
{
    switch (nodeType) {
    case KIEQueryTokenTypes::AND_:
    case KIEQueryTokenTypes::NEAR_:
    case KIEQueryTokenTypes::WEIGHTEDNEAR_:
        return 2;
    case KIEQueryTokenTypes::OR_:
        return 1;
    default:
        return 0;
    }
}

} // namespace Tolvan
