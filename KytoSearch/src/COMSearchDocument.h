#pragma once
// COMSearchDocument (ISearchDocument): one stored document as LoadDocument
// of the second search object loads it, with the highlights the instance
// computed for the expression given: in the title, in the address and in
// each summary sentence. It reads the record's texts, dates (in the
// client's zone: moved by TimeZoneOffset), flags and fields, builds
// summaries and an excerpt with their spans, hands out sentences, concepts
// and highlight collections, and writes the document's stored copy through
// a query highlighter of its search object (WriteHTMLVersion).
//
// The record is shared read-only with the reply it came from: the moved
// dates are the object's own. Every method holds the object's lock; the
// caches are made on first use (the summary highlights anew at every
// Summary call; a collection a client holds stays as it was).

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include "COMHighlights.h"
#include "COMSentences.h"
#include "DocumentValues.h"
#include "KytoSearchBase.h"

#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace KytoSearch {

class KYTOSEARCH_EXPORT COMSearchDocument
    : public VorskCOM::DispatchObject<COMSearchDocument, SearchDocument, ISearchDocument, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    // A new document of `weight` (which must hold a record), loaded by
    // `owner`. A stored address that is no URI throws
    // NetworkInvalidURIException.
    static Vorsk::SmartPtr<COMSearchDocument> Create(KytoSearchBase* owner, const Tolvan::IndexedDocumentWeight& weight,
                                                     std::int32_t timeZoneOffset);

    void Initialize(KytoSearchBase* owner, const Tolvan::IndexedDocumentWeight& weight, std::int32_t timeZoneOffset);

    // What the query highlighter reads of a document given to it.
    const Tolvan::IndexedDocumentConstPtr& Record() const noexcept { return m_Record; }
    const std::u16string& URIText() const noexcept { return m_URI; }

    Platform::HRESULT get_UniqueID(Platform::BSTR* id) override;
    Platform::HRESULT get_Title(Platform::BSTR* title) override;
    Platform::HRESULT get_TitleHighlights(IHighlights** highlights) override;
    Platform::HRESULT get_Summary(std::int32_t words, Platform::BSTR* summary) override;
    Platform::HRESULT get_SummaryHighlights(IHighlights** highlights) override;
    Platform::HRESULT get_Sentences(ISentences** sentences) override;
    Platform::HRESULT get_Concepts(IConcepts** concepts) override;
    Platform::HRESULT get_URI(Platform::BSTR* uri) override;
    Platform::HRESULT get_URIHighlights(IHighlights** highlights) override;
    Platform::HRESULT get_PrintableURI(Platform::BSTR* uri) override;
    Platform::HRESULT get_ClickableURI(Platform::BSTR* uri) override;
    Platform::HRESULT get_Size(std::int32_t* size) override;
    Platform::HRESULT get_Date(Platform::DATE* date) override;
    Platform::HRESULT get_IndexedDate(Platform::DATE* date) override;
    Platform::HRESULT get_IsAttachment(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_ContainsAttachment(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_HasHTMLVersion(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_IsReference(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_IsRecord(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_FieldValue(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT get_Excerpt(std::int32_t sentences, IExcerpt** excerpt) override;
    Platform::HRESULT WriteHTMLVersion(Platform::IUnknown* output) override;
    Platform::HRESULT get_IsCopyProtected(Platform::VARIANT_BOOL* value) override;

private:
    // The boundary of the methods whose failures are only memory's: an
    // exhausted memory answers E_OUTOFMEMORY.
    template <class Body>
    Platform::HRESULT MemoryBoundary(Body&& body) noexcept;

    SearchReference m_Owner;
    Tolvan::IndexedDocumentConstPtr m_Record;
    Tolvan::SentenceList m_Sentences;
    Tolvan::HighlightList m_TitleHighlights;
    Tolvan::HighlightList m_URIHighlights;
    std::int32_t m_TimeZoneOffset = 0;
    Vorsk::DateTime m_Date;
    Vorsk::DateTime m_RetrievedDate;
    std::u16string m_URI;
    std::u16string m_ClickableURI;
    std::u16string m_PrintableURI;
    FieldTable m_Fields;
    Vorsk::SmartPtr<COMConcepts> m_ConceptsCollection;
    Vorsk::SmartPtr<COMSentences> m_SentencesCollection;
    Vorsk::SmartPtr<COMHighlights> m_TitleHighlightsCollection;
    Vorsk::SmartPtr<COMHighlights> m_URIHighlightsCollection;
    Vorsk::SmartPtr<COMHighlights> m_SummaryHighlightsCollection;
    Vorsk::SmartPtr<COMExcerpt> m_Excerpt;
};

} // namespace KytoSearch
