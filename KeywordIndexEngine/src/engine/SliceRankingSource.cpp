/*
 * Supplies ranking with the document count, document weights and term occurrences by forwarding to
 * a slice's document store and lexicon, whose pointers it holds for its lifetime. The document
 * store must not be null; the lexicon may be.
 */
#include "SliceRankingSource.h"

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include <utility>

namespace Tolvan {

SliceRankingSource::SliceRankingSource(Vorsk::SmartPtr<FileIndexedDocuments> documents,
                                       Vorsk::SmartPtr<Lexicon> lexicon)
    : m_Documents(std::move(documents)), m_Lexicon(std::move(lexicon))
{
}

SliceRankingSource::~SliceRankingSource() = default;

std::uint32_t SliceRankingSource::GetNumberOfDocuments()
{
    return m_Documents->GetNumberOfDocuments();
}

void SliceRankingSource::ReadLockWeights()
{
    m_Documents->ReadLockCache();
}

void SliceRankingSource::ReadUnlockWeights()
{
    m_Documents->ReadUnlockCache();
}

// Takes no lock itself: callers bracket a run of these reads with ReadLockWeights and
// ReadUnlockWeights.
RankingEngineDocWeight SliceRankingSource::GetDocumentWeight(std::uint32_t documentID)
{
    return m_Documents->GetDocumentWeight(documentID);
}

bool SliceRankingSource::GetOccurences(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t documentID,
                                       Vorsk::SmartPtr<Occurence>& occurence)
{
    // The ranked documents come in weight order, not by id: every lookup
    // searches the term's postings from the start.
    const DocIDWeightStruct* cursor = nullptr;
    // Without a lexicon no term has occurrences, so the answer is false and the output stays
    // untouched.
    return m_Lexicon && m_Lexicon->GetOccurencesForDocument(term, documentID, occurence, cursor);
}

} // namespace Tolvan
