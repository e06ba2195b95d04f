// The summaries of one slice query's results, written at once or for the
// results the caller keeps.

#include "SliceResultSummaries.h"

#include <Tolvan/IndexedDocumentWeight.h>

#include <algorithm>

namespace Tolvan {

// The lock and the page documents are held by reference, so both must outlive this object; the
// common source, the answer and the stop words are taken over by value.
SliceResultSummaries::SliceResultSummaries(VorskThread::ReadWriteSemaphore& stateLock,
                                           const VorskLanguage::Language& language,
                                           const VorskLanguage::StopWords& stopWords, SlicePageDocuments& pages,
                                           std::uint64_t generation, CommonSource common, QueryCacheEntryPtr answer,
                                           std::vector<std::u16string> stopWordsToHighlight, bool highlightStopWords)
    : m_StateLock(stateLock), m_Summary(language, stopWords), m_Pages(pages), m_Generation(generation), m_CommonSource(std::move(common)),
      m_Answer(std::move(answer)), m_StopWordsToHighlight(std::move(stopWordsToHighlight)),
      m_HighlightStopWords(highlightStopWords)
{
}

void SliceResultSummaries::Write(IndexedDocumentWeight& result, std::uint32_t sliceID,
                                 SlicePageDocuments::Entry& page) const
{
    const IndexedDocument& document = *page.Document;
    if (!page.Prepared) {
        // The common sentences are fetched for the first document that needs preparing and kept in
        // a mutable member for the later ones. A null answer is not remembered: the next
        // preparation asks again.
        if (!m_Common)
            m_Common = m_CommonSource();
        const CommonSentences* common = m_Common.Get();
        page.Prepared = m_Summary.Prepare(document, [common](const std::u16string& sentence) {
            // Without common sentences no sentence counts as common.
            return common != nullptr && common->IsCommon(sentence);
        });
        // The generation is the one noted before the query loaded documents, not the current one,
        // so the store can tell pages loaded before a change.
        m_Pages.Store(sliceID, page, m_Generation);
    }
    // The summary goes straight into the result: its sentences are not
    // copied again.
    result.GetSentence().clear();
    result.GetTitleHighlights().clear();
    result.GetURIHighlights().clear();
    m_Summary.Generate(document, *page.Prepared, m_Answer->HighlightWords, m_Answer->ExactPhrases,
                       m_HighlightStopWords, m_StopWordsToHighlight, result.GetSentence(),
                       result.GetTitleHighlights(), result.GetURIHighlights());
}

void SliceResultSummaries::Defer(const IndexedDocumentWeight& result, std::uint32_t sliceID,
                                 const SlicePageDocuments::Entry& page)
{
    // The entry keys on the document's address, and its copy of the page is what a later Write
    // works from.
    m_Deferred.push_back(Deferred{result.GetDocument().Get(), sliceID, page});
}

bool SliceResultSummaries::Write(IndexedDocumentWeight& result) const
{
    const IndexedDocument* document = result.GetDocument().Get();
    const auto deferred = std::find_if(m_Deferred.begin(), m_Deferred.end(),
                                       [document](const Deferred& entry) { return entry.Document == document; });
    // A result that was not deferred, or that has no document, is left as it is and reported with
    // false.
    if (document == nullptr || deferred == m_Deferred.end())
        return false;
    const VorskThread::ReadLockScope state(m_StateLock);
    // The deferred page is passed by reference, so a preparation made here stays in it and a
    // second Write of the same result skips that step.
    Write(result, deferred->SliceID, deferred->Page);
    return true;
}

} // namespace Tolvan
