#pragma once
// One entry of a query result: the document hit (shared), its ranking
// weight and percentage score, the value result lists are ordered by
// (highest first), its summary sentences scored and highlighted for the
// query, the pinned-result flag, and the highlights of title and URI.
//
// The final sort weight follows the order the query asks for: a non-zero
// value passed to the constructor is kept; otherwise relevance takes the
// weight (as a signed 32-bit value), newest-first orders take the document
// date or the indexed date in seconds, oldest-first orders their negation,
// and any other order 0.

#include <Tolvan/TolvanExport.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/Sentence.h>

#include <VorskCore/VorskDateTime.h>

#include <cstdint>

namespace Tolvan {

enum SortCriteria : std::int32_t {
    SORT_BY_RELEVANCE = 1,
    SORT_BY_DATE_NEWEST_FIRST = 2,
    SORT_BY_DATE_OLDEST_FIRST = 3,
    SORT_BY_INDEXED_DATE_NEWEST_FIRST = 4,
    SORT_BY_INDEXED_DATE_OLDEST_FIRST = 5,
};

class TOLVAN_EXPORT IndexedDocumentWeight {
public:
    IndexedDocumentWeight() = default;
    IndexedDocumentWeight(const IndexedDocumentConstPtr& document, SortCriteria criterion, std::uint32_t weight,
                          float pctScore, std::int32_t finalSortWeight, const Vorsk::DateTime& documentDate,
                          const Vorsk::DateTime& indexedDate, const SentenceList& sentences, bool fixed,
                          const HighlightList& titleHighlights, const HighlightList& uriHighlights);

    const IndexedDocumentConstPtr& GetDocument() const { return m_Document; }
    void SetDocument(const IndexedDocumentConstPtr& document) { m_Document = document; }
    std::uint32_t GetWeight() const { return m_Weight; }
    float GetPctScore() const { return m_PctScore; }
    void SetPctScore(float score) { m_PctScore = score; }
    std::int32_t GetFinalSortWeight() const { return m_FinalSortWeight; }
    const SentenceList& GetSentence() const { return m_Sentences; }
    SentenceList& GetSentence() { return m_Sentences; }
    // A pinned result.
    bool GetFixed() const { return m_Fixed; }
    const HighlightList& GetTitleHighlights() const { return m_TitleHighlights; }
    HighlightList& GetTitleHighlights() { return m_TitleHighlights; }
    const HighlightList& GetURIHighlights() const { return m_URIHighlights; }
    HighlightList& GetURIHighlights() { return m_URIHighlights; }

private:
    IndexedDocumentConstPtr m_Document;
    std::uint32_t m_Weight = 0;
    float m_PctScore = 0;
    std::int32_t m_FinalSortWeight = 0;
    SentenceList m_Sentences;
    bool m_Fixed = false;
    HighlightList m_TitleHighlights;
    HighlightList m_URIHighlights;
};

} // namespace Tolvan
