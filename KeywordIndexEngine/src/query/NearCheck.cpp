/*
 * Tells whether two terms stand within a given distance of each other in one document, comparing
 * the positions read from the lexicon. Both terms go through RequirePositions on construction,
 * before Matches can run.
 */
#include <KeywordIndexEngine/NearCheck.h>

#include "DeferredCheckPositions.h"

#include <VorskLanguage/VorskWordsExtractor.h>

namespace Tolvan {

NearCheck::NearCheck(const Vorsk::SmartPtrToConst<Term>& left, const Vorsk::SmartPtrToConst<Term>& right,
                     std::uint32_t distance)
    : m_Left(left), m_Right(right), m_Distance(distance)
{
    DeferredChecksDetail::RequirePositions(m_Left, "NearCheck");
    DeferredChecksDetail::RequirePositions(m_Right, "NearCheck");
}

bool NearCheck::Matches(std::uint32_t documentID, const Lexicon& lexicon) const
{
    const auto left = DeferredChecksDetail::ReadPositions(lexicon, m_Left, documentID);
    if (!left)
        return false;
    // Read only when the left term has positions here.
    const auto right = DeferredChecksDetail::ReadPositions(lexicon, m_Right, documentID);
    return right && DeferredChecksDetail::Occurence::IsNear(*left, *right, m_Distance);
}

} // namespace Tolvan
