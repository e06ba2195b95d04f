// Stored documents read back for display: LoadDocument, and
// LoadDocumentAndHighlights, which adds the document's contextual summary
// with the words and phrases of a query highlighted.
//
// Highlights. The query is evaluated over the one document, with the
// slice's own limits on words and wildcard expansions, so that what is
// highlighted is what the query itself matched; a query that does not
// parse highlights what the parser read before the error. The stop words
// the query names as plain words are highlighted when the settings ask
// for it.
//
// Access. With document-level security on, a document is returned only
// when the security store lists it among the documents the identities may
// see, or to root, who reads every one (FileSecurity::ReadsEveryDocument);
// a document the slice does not hold, or one the caller may not read,
// gives an empty result and no error. Both hold StateLock for reading, so
// they run beside each other, queries and the reader, and Stop waits for
// them.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "OperationFailures.h"
#include "files/SliceConfigReadLock.h"
#include "SliceEvaluationView.h"

#include <KeywordIndexEngine/ContextualSummary.h>
#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/QueryEvaluation.h>
#include <KeywordIndexEngine/RotatedLexicon.h>

#include <Tolvan/IndexedDocumentWeight.h>

#include <VorskCore/VorskBitVector.h>

namespace Tolvan {

Vorsk::SmartPtrToConst<IndexedDocument> KeywordIndexEngine::LoadIndexedDocument(std::uint32_t sliceID) const
{
    return m_Documents->LoadDocument(sliceID);
}

std::uint32_t KeywordIndexEngine::ReadableDocumentID(std::uint32_t documentID, const Identities& identities,
                                                     bool isSliceID) const
{
    const std::uint32_t sliceID = isSliceID ? documentID : m_DocIdIndex->GetDocId(documentID);
    if (sliceID == FileDocIdIndexId::NO_DOCUMENT)
        return FileDocIdIndexId::NO_DOCUMENT;
    const bool secured =
        m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) { return config.GetDocumentLevelSecurity(); });
    if (secured && !FileSecurity::ReadsEveryDocument(identities)) {
        // Security switched on after the start leaves the slice without
        // its store: nothing is readable then.
        if (!m_Security)
            return FileDocIdIndexId::NO_DOCUMENT;
        Vorsk::BitVector valid;
        m_Security->GetValidDocuments(identities, valid);
        if (sliceID >= valid.size() || !valid[sliceID])
            return FileDocIdIndexId::NO_DOCUMENT;
    }
    return sliceID;
}

Vorsk::SmartPtrToConst<IndexedDocument> KeywordIndexEngine::LoadDocument(std::uint32_t documentID,
                                                                         const Identities& identities,
                                                                         bool isSliceID) const
{
    return OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::LoadDocument", [&] {
        VorskThread::ReadLockScope state(m_StateLock);
        CheckState(CHECK_STARTED);
        const std::uint32_t sliceID = ReadableDocumentID(documentID, identities, isSliceID);
        if (sliceID == FileDocIdIndexId::NO_DOCUMENT)
            return Vorsk::SmartPtrToConst<IndexedDocument>();
        return LoadIndexedDocument(sliceID);
    });
}

void KeywordIndexEngine::LoadDocumentAndHighlights(std::uint32_t documentID, const Identities& identities,
                                                   bool isSliceID, const std::u16string& query, bool useWildcards,
                                                   IndexedDocumentWeight& result) const
{
    OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::LoadDocumentAndHighlights", [&] {
        VorskThread::ReadLockScope state(m_StateLock);
        CheckState(CHECK_STARTED);
        LoadHighlighted(documentID, identities, isSliceID, query, useWildcards, result);
    });
}

void KeywordIndexEngine::LoadHighlighted(std::uint32_t documentID, const Identities& identities, bool isSliceID,
                                         const std::u16string& query, bool useWildcards,
                                         IndexedDocumentWeight& result) const
{
    const std::uint32_t sliceID = ReadableDocumentID(documentID, identities, isSliceID);
    if (sliceID == FileDocIdIndexId::NO_DOCUMENT)
        return;
    result.SetDocument(LoadIndexedDocument(sliceID));
    if (!result.GetDocument())
        return;
    QueryEvaluationOptions options;
    options.DeferPositionalChecks = true;
    // The caller's highlights are those of the words this document holds,
    // its wildcard words chosen among them.
    options.CountAllowedOnly = !FileSecurity::CountsEveryDocument(identities);
    bool highlightStopWords = false;
    m_Config->ReadLocked([&](const KeywordIndexEngineConfig& config) {
        highlightStopWords = config.GetHighlightStopWords();
        options.MaxTerms = config.GetMaximumTermsPerQuery();
        options.MaxWildcardTerms = config.GetWildcardsNumberOfTerms();
    });

    // The evaluation sees this one document only.
    Vorsk::BitVector allowed(sliceID + 1, false);
    allowed.set(sliceID, true);
    const Vorsk::SmartPtrToConst<Lexicon> lexicon(m_TermLexicon.Get());
    const Vorsk::SmartPtrToConst<RotatedLexicon> rotated(useWildcards ? m_WildcardLexicon.Get() : nullptr);
    const SliceEvaluationView view(*this, lexicon);
    const QueryEvaluationResult evaluated =
        EvaluateQueryText(query, allowed, view, lexicon, rotated, Vorsk::RefCount<RankingEngine>(), options);

    // Stop words are highlighted in their folded lower-case form.
    std::vector<std::u16string> stopWords;
    for (const std::u16string& word : evaluated.PlainStopWords) {
        std::u16string folded;
        VorskLanguage::Language::Fold(word, folded);
        stopWords.push_back(std::move(folded));
    }
    ContextualSummary(m_SliceLanguage, m_SliceStopWords)
        .Generate(*result.GetDocument(), evaluated.TermsForHighlighting, evaluated.ExactPhrases, highlightStopWords,
                  stopWords, result.GetSentence(), result.GetTitleHighlights(), result.GetURIHighlights());
}

} // namespace Tolvan
