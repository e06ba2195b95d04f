#pragma once
// One ranked query term, handed from the term-document evaluator to the
// ranking engine: the loaded term, how much the query leans on it, the
// ranking's cursor into its postings, the number of documents ranking
// counts as holding it, and two facts about it.
//
// The term type is 2 for a lone word, a phrase word or a term under AND,
// NEAR or weighted NEAR, 1 under OR and 0 otherwise; ranking counts the
// terms of highest type first. The cursor lives in the query's own list,
// so queries ranking at once never share one; it is null outside ranking.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/Term.h>

#include <Tolvan/DocIDWeightStruct.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace Tolvan {

struct KEYWORDINDEXENGINE_EXPORT TermImportance {
    // Documents left at this value are those of the whole slice.
    static constexpr std::uint32_t SLICE_DOCUMENTS = 0xFFFFFFFF;

    Vorsk::SmartPtrToConst<Term> TheTerm;
    std::uint32_t TermType = 0;
    const DocIDWeightStruct* Cursor = nullptr;
    // The documents that hold the term as the query counts them: for a
    // caller who sees only the documents it may read, those of them (the
    // evaluator counts them); SLICE_DOCUMENTS, every document of the slice
    // that holds it (the term's postings).
    std::uint32_t Documents = SLICE_DOCUMENTS;
    // The term is in more than 2 % of the documents the query counts.
    bool IsFrequent = false;
    // The term lies under NOT.
    bool IsNegated = false;

    // The term's document frequency as ranking reads it (0 without a term).
    std::uint32_t DocumentFrequency() const
    {
        if (Documents != SLICE_DOCUMENTS)
            return Documents;
        return TheTerm ? TheTerm->GetNumberOfDocuments() : 0;
    }
};

} // namespace Tolvan
