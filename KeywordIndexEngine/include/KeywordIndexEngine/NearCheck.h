#pragma once
// One NEAR condition of a query, checked on a single document after
// ranking (see DeferredDocumentChecks): two terms, loaded with their
// positions, whose words must occur at most a distance apart in either
// order. Filled at construction, only read afterwards, and shared by any
// number of DeferredDocumentChecks.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/Term.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace Tolvan {

class Lexicon;

class KEYWORDINDEXENGINE_EXPORT NearCheck : public Vorsk::RefCounted {
public:
    // The distance of a NEAR that names none.
    static constexpr std::uint32_t DEFAULT_DISTANCE = 10;

    // Both terms must be loaded with their positions (std::invalid_argument
    // otherwise); a null term never matches.
    NearCheck(const Vorsk::SmartPtrToConst<Term>& left, const Vorsk::SmartPtrToConst<Term>& right,
              std::uint32_t distance = DEFAULT_DISTANCE);

    const Vorsk::SmartPtrToConst<Term>& GetLeft() const { return m_Left; }
    const Vorsk::SmartPtrToConst<Term>& GetRight() const { return m_Right; }
    std::uint32_t GetDistance() const { return m_Distance; }

    // Whether some word of the left term and some word of the right term
    // lie at most the distance apart in the document. A term that does not
    // hold the document fails the check.
    bool Matches(std::uint32_t documentID, const Lexicon& lexicon) const;

private:
    Vorsk::SmartPtrToConst<Term> m_Left;
    Vorsk::SmartPtrToConst<Term> m_Right;
    std::uint32_t m_Distance;
};

} // namespace Tolvan
