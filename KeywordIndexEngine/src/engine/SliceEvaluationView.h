#pragma once
// A started slice as the term-document evaluator reads it. Build one on the
// query's stack, over the slice and its term lexicon, for the evaluator's
// lifetime; the slice must stay started (its state lock held for reading).
//
// The field questions follow the slice's settings: a field, or the field an
// alias names, listed among the fields ignored for ranking (for stemming)
// is not rankable (not stemmable).

#include <KeywordIndexEngine/TermEvaluationSlice.h>

#include <VorskBase/VorskSmartPtr.h>

namespace Tolvan {

class KeywordIndexEngine;
class Lexicon;

class SliceEvaluationView : public TermEvaluationSlice {
public:
    SliceEvaluationView(const KeywordIndexEngine& slice, const Vorsk::SmartPtrToConst<Lexicon>& lexicon)
        : m_Slice(slice), m_Lexicon(lexicon)
    {
    }

    const VorskLanguage::Language& GetLanguage() const override;
    const VorskLanguage::StopWords& StopWords() const override;
    std::uint32_t GetNumberOfDocuments() const override;
    std::uint32_t GetCurrentDocumentID() const override;
    bool IsCustomFieldRankable(const std::string& field) const override;
    bool IsCustomFieldStemmable(const std::string& field) const override;

private:
    const KeywordIndexEngine& m_Slice;
    Vorsk::SmartPtrToConst<Lexicon> m_Lexicon;
};

} // namespace Tolvan
