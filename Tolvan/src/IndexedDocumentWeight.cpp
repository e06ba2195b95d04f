/*
 * Holds one document's result data together with a signed weight to sort by, which is derived from
 * the sort criterion when the caller gives none.
 */
#include <Tolvan/IndexedDocumentWeight.h>

namespace Tolvan {

namespace {

std::int32_t SortWeightOf(SortCriteria criterion, std::uint32_t weight, const Vorsk::DateTime& documentDate,
                          const Vorsk::DateTime& indexedDate)
{
    // Negations are taken in 64 bits: the most negative date stays defined.
    switch (criterion) {
    case SORT_BY_RELEVANCE: return static_cast<std::int32_t>(weight);
    case SORT_BY_DATE_NEWEST_FIRST: return documentDate.UTCTime();
    // Negation turns the older date into the larger weight: 100 and 200 become -100 and -200.
    // Newest first uses the date unchanged, so both directions work with one comparison.
    case SORT_BY_DATE_OLDEST_FIRST: return static_cast<std::int32_t>(-static_cast<std::int64_t>(documentDate.UTCTime()));
    case SORT_BY_INDEXED_DATE_NEWEST_FIRST: return indexedDate.UTCTime();
    case SORT_BY_INDEXED_DATE_OLDEST_FIRST: return static_cast<std::int32_t>(-static_cast<std::int64_t>(indexedDate.UTCTime()));
    // An unlisted criterion gives the same weight to each document, so it does not tell them
    // apart.
    default: return 0;
    }
}

} // namespace

IndexedDocumentWeight::IndexedDocumentWeight(const IndexedDocumentConstPtr& document, SortCriteria criterion,
                                             std::uint32_t weight, float pctScore, std::int32_t finalSortWeight,
                                             const Vorsk::DateTime& documentDate, const Vorsk::DateTime& indexedDate,
                                             const SentenceList& sentences, bool fixed,
                                             const HighlightList& titleHighlights, const HighlightList& uriHighlights)
    : m_Document(document), m_Weight(weight), m_PctScore(pctScore), m_FinalSortWeight(finalSortWeight),
      m_Sentences(sentences), m_Fixed(fixed), m_TitleHighlights(titleHighlights), m_URIHighlights(uriHighlights)
{
    // Zero means that no sort weight was given. Other values are kept, and the criterion and both
    // dates then have no effect. m_Weight holds the passed weight either way.
    if (m_FinalSortWeight == 0)
        m_FinalSortWeight = SortWeightOf(criterion, weight, documentDate, indexedDate);
}

} // namespace Tolvan
