#pragma once
// What a slice's ranking engine reads, over the slice's own stores: the
// stored documents' count and weight cache, and the term positions of the
// lexicon's postings. The source holds both stores, so a ranking engine
// kept by a running query keeps them alive after the slice let go.

#include <KeywordIndexEngine/RankingEngine.h>

#include <VorskBase/VorskSmartPtr.h>

namespace Tolvan {

class FileIndexedDocuments;
class Lexicon;

class SliceRankingSource : public RankingDocumentSource {
public:
    SliceRankingSource(Vorsk::SmartPtr<FileIndexedDocuments> documents, Vorsk::SmartPtr<Lexicon> lexicon);
    ~SliceRankingSource() override;

    std::uint32_t GetNumberOfDocuments() override;
    void ReadLockWeights() override;
    void ReadUnlockWeights() override;
    RankingEngineDocWeight GetDocumentWeight(std::uint32_t documentID) override;
    bool GetOccurences(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t documentID,
                       Vorsk::SmartPtr<Occurence>& occurence) override;

private:
    Vorsk::SmartPtr<FileIndexedDocuments> m_Documents;
    Vorsk::SmartPtr<Lexicon> m_Lexicon;
};

} // namespace Tolvan
