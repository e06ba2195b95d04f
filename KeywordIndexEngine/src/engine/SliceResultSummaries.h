#pragma once

// The summaries of one slice query's results: each document prepared once
// (its summary texts cut into words, kept in the slice's page documents)
// and scanned for the query's words and phrases. A query that builds its
// page whole writes each result as it is appended; one whose caller merges
// several slices' answers remembers its results and writes only those the
// caller keeps.
//
// Used by one thread at a time, within the query it belongs to; a later
// Write takes the slice's state lock for reading, as the query did.

#include "SlicePageDocuments.h"
#include "query/CommonSentences.h"

#include <KeywordIndexEngine/ContextualSummary.h>
#include <KeywordIndexEngine/QueryCacheEntry.h>
#include <KeywordIndexEngine/ResultSummaries.h>
#include <KeywordIndexEngine/SliceQueryCache.h>

#include <VorskThread/VorskReadWriteSemaphore.h>

#include <functional>
#include <string>
#include <vector>

namespace Tolvan {

class SliceResultSummaries final : public ResultSummaries {
public:
    // The slice's common sentences, asked for when the first document is
    // prepared.
    using CommonSource = std::function<Vorsk::SmartPtrToConst<CommonSentences>()>;

    // `generation`: the page documents' generation noted before any
    // document of the query was loaded.
    SliceResultSummaries(VorskThread::ReadWriteSemaphore& stateLock, const VorskLanguage::Language& language,
                         const VorskLanguage::StopWords& stopWords, SlicePageDocuments& pages, std::uint64_t generation, CommonSource common,
                         QueryCacheEntryPtr answer,
                         std::vector<std::u16string> stopWordsToHighlight, bool highlightStopWords);

    // Writes the summary of `result`, slice document `sliceID` loaded as
    // `page`, preparing the document first when `page` is not prepared.
    void Write(IndexedDocumentWeight& result, std::uint32_t sliceID, SlicePageDocuments::Entry& page) const;
    // Remembers `result`, slice document `sliceID` loaded as `page`, for a
    // later Write.
    void Defer(const IndexedDocumentWeight& result, std::uint32_t sliceID, const SlicePageDocuments::Entry& page);
    bool Write(IndexedDocumentWeight& result) const override;
    // The page documents' generation noted before the query loaded any.
    std::uint64_t Generation() const { return m_Generation; }

private:
    struct Deferred {
        const IndexedDocument* Document;
        std::uint32_t SliceID;
        SlicePageDocuments::Entry Page;
    };

    VorskThread::ReadWriteSemaphore& m_StateLock;
    const ContextualSummary m_Summary;
    SlicePageDocuments& m_Pages;
    const std::uint64_t m_Generation;
    const CommonSource m_CommonSource;
    const QueryCacheEntryPtr m_Answer;
    const std::vector<std::u16string> m_StopWordsToHighlight;
    const bool m_HighlightStopWords;
    mutable Vorsk::SmartPtrToConst<CommonSentences> m_Common;
    mutable std::vector<Deferred> m_Deferred;
};

} // namespace Tolvan
