#pragma once
// One ranked query term, handed from the term-document evaluator to the
// ranking engine: the loaded term, how much the query leans on it, the
// ranking's cursor into its postings, and two facts about it.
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
    Vorsk::SmartPtrToConst<Term> TheTerm;
    std::uint32_t TermType = 0;
    const DocIDWeightStruct* Cursor = nullptr;
    // The term is in more than 2 % of the slice's documents.
    bool IsFrequent = false;
    // The term lies under NOT.
    bool IsNegated = false;
};

} // namespace Tolvan
