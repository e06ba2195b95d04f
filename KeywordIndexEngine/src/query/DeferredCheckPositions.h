#pragma once
// What the deferred phrase and NEAR checks share: reading one term's
// positions in one document, and the precondition on their terms.

#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/Term.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <stdexcept>

namespace Tolvan::DeferredChecksDetail {

using Occurence = Lexicon::Occurence;

// The term's positions in the document into a fresh record, searched from
// the start of the term's list; null when there is no term or it does not
// hold the document.
inline Vorsk::SmartPtr<Occurence> ReadPositions(const Lexicon& lexicon, const Vorsk::SmartPtrToConst<Term>& term,
                                                std::uint32_t documentID)
{
    Vorsk::SmartPtr<Occurence> occurence;
    const DocIDWeightStruct* cursor = nullptr;
    if (!term || !lexicon.GetOccurencesForDocument(term, documentID, occurence, cursor))
        return {};
    return occurence;
}

// The same for documents in ascending order: `cursor` (null at first, then
// kept by the caller for this term) lets the lookup start where the last
// one that found its document ended. A document before it (the order
// broken) searches from the start; a miss leaves the cursor where it was.
inline bool ReadPositionsFrom(const Lexicon& lexicon, const Vorsk::SmartPtrToConst<Term>& term,
                              std::uint32_t documentID, Vorsk::SmartPtr<Occurence>& occurence,
                              const DocIDWeightStruct*& cursor)
{
    if (!term)
        return false;
    const Term::DocumentWeights& entries = term->GetDocumentWeights();
    const DocIDWeightStruct* from = cursor;
    if (from != nullptr &&
        (from <= entries.data() || from > entries.data() + entries.size() ||
         from[-1].DocID >= (documentID & DocIDWeightStruct::MAX_DOC_ID)))
        from = nullptr;
    if (!lexicon.GetOccurencesForDocument(term, documentID, occurence, from))
        return false;
    cursor = from;
    return true;
}

// Refuses a term whose positions were not loaded (the postings would index
// past its position references).
inline void RequirePositions(const Vorsk::SmartPtrToConst<Term>& term, const char* check)
{
    if (term && term->GetDocumentPositions().size() != term->GetDocumentWeights().size())
        throw std::invalid_argument(std::string(check) + ": a term loaded without its positions");
}

} // namespace Tolvan::DeferredChecksDetail
