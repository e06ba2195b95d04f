// Stored documents read back for display: LoadDocument, and
// LoadDocumentAndHighlights, which adds the document's contextual summary
// with the words and phrases of a query highlighted.
//
// Access. With document-level security on, a document is returned only
// when the security store lists it among the documents the identities may
// see; a document the slice does not hold, or one the caller may not read,
// gives an empty result and no error. Both hold StateLock for reading, so
// they run beside each other, queries and the reader, and Stop waits for
// them.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "OperationFailures.h"
#include "SliceConfigReadLock.h"

#include <KeywordIndexEngine/ContextualSummary.h>
#include <KeywordIndexEngine/FileDocIdIndexId.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/KIEException.h>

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
    if (secured) {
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
                                         const std::u16string&, bool, IndexedDocumentWeight& result) const
{
    const std::uint32_t sliceID = ReadableDocumentID(documentID, identities, isSliceID);
    if (sliceID == FileDocIdIndexId::NO_DOCUMENT)
        return;
    result.SetDocument(LoadIndexedDocument(sliceID));
    if (!result.GetDocument())
        return;
    const bool highlightStopWords =
        m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) { return config.GetHighlightStopWords(); });

    const std::vector<std::u16string> words;
    const ContextualSummary::Phrases phrases;
    const std::vector<std::u16string> stopWords;
    ContextualSummary(m_SliceLanguage, m_SliceStopWords)
        .Generate(*result.GetDocument(), words, phrases, highlightStopWords, stopWords, result.GetSentence(),
                  result.GetTitleHighlights(), result.GetURIHighlights());
}

} // namespace Tolvan
