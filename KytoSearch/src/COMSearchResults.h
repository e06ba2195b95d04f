#pragma once
// The hits of a query reply as automation objects: COMSearchResults of
// COMSearchResult for the first query interface, COMSearchResults2 of
// COMSearchResult2 (with title, address and summary highlights and the
// copy-protection flag) for the second. The single-result load of the
// first search object builds one COMSearchResult the same way.
//
// A result is a read-only view of one hit (a QueryResult shared with the
// reply): it never talks to the instance. Initialize moves the hit's two
// dates by the query's offset (in the shared hit, so the query's XML shows
// them moved too) and prepares the address texts; the field table and the
// sub-objects (concepts, sentences, excerpt, highlights) are made on first
// use and kept. Every method holds the result's lock while it works.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include "COMHighlights.h"
#include "COMSentences.h"
#include "DocumentValues.h"
#include "KytoSearchBase.h"

#include <InstanceHelper/QueryResult.h>

#include <VorskCOMHelper/VorskCollections.h>
#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace KytoSearch {

// What both generations of a result share.
template <class T, class CoClass, class Interface>
class SearchResultObject : public VorskCOM::DispatchObject<T, CoClass, Interface, 3, 0> {
public:
    // Holds the search object (kept alive only) and the hit, moves the
    // hit's dates by `offsetMinutes` and prepares the address texts. A
    // stored address that is no URI throws NetworkInvalidURIException.
    void Initialize(KytoSearchBase* search, const Tolvan::QueryResultPtr& hit, std::int32_t offsetMinutes);

    const Tolvan::QueryResultPtr& Hit() const noexcept { return m_Hit; }

    Platform::HRESULT get_UniqueID(Platform::BSTR* id) override;
    Platform::HRESULT get_CollectionID(std::int32_t* id) override;
    Platform::HRESULT get_SourceID(std::int32_t* id) override;
    Platform::HRESULT get_Title(Platform::BSTR* title) override;
    Platform::HRESULT get_URI(Platform::BSTR* uri) override;
    Platform::HRESULT get_PrintableURI(Platform::BSTR* uri) override;
    Platform::HRESULT get_ClickableURI(Platform::BSTR* uri) override;
    Platform::HRESULT get_Weight(std::int32_t* weight) override;
    Platform::HRESULT get_Score(float* score) override;
    Platform::HRESULT get_Size(std::int32_t* size) override;
    Platform::HRESULT get_Date(Platform::DATE* date) override;
    Platform::HRESULT get_IndexedDate(Platform::DATE* date) override;
    Platform::HRESULT get_IsAttachment(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_ContainsAttachment(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_HasHTMLVersion(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_IsReference(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_IsRecord(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_Fixed(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_FieldValue(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT get_Concepts(IConcepts** concepts) override;
    Platform::HRESULT get_Sentences(ISentences** sentences) override;

protected:
    // The summary of `words` words (unsigned; 0 none), its spans into
    // `spans` when given.
    Platform::HRESULT Summary(std::int32_t words, Platform::BSTR* summary, Tolvan::HighlightList* spans);
    Platform::HRESULT ExcerptOf(std::int32_t sentences, IExcerpt** excerpt);
    const Tolvan::IndexedDocument& Document() const noexcept { return m_Hit->Document; }

    SearchReference m_Search;
    Tolvan::QueryResultPtr m_Hit;
    std::int32_t m_Offset = 0;
    std::u16string m_URI;
    std::u16string m_ClickableURI;
    std::u16string m_PrintableURI;
    FieldTable m_Fields;
    Vorsk::SmartPtr<COMConcepts> m_Concepts;
    Vorsk::SmartPtr<COMSentences> m_Sentences;
    Vorsk::SmartPtr<COMExcerpt> m_Excerpt;
};

class KYTOSEARCH_EXPORT COMSearchResult : public SearchResultObject<COMSearchResult, SearchResult, ISearchResult> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchResult> Create(KytoSearchBase* search, const Tolvan::QueryResultPtr& hit,
                                                   std::int32_t offsetMinutes);

    Platform::HRESULT get_Summary(std::int32_t words, Platform::BSTR* summary) override;
    Platform::HRESULT get_Excerpt(std::int32_t sentences, IExcerpt** excerpt) override;
};

class KYTOSEARCH_EXPORT COMSearchResult2 : public SearchResultObject<COMSearchResult2, SearchResult2, ISearchResult2> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchResult2> Create(KytoSearchBase* search, const Tolvan::QueryResultPtr& hit,
                                                    std::int32_t offsetMinutes);

    // Also replaces the summary highlights by the spans of this summary.
    Platform::HRESULT get_Summary(std::int32_t words, Platform::BSTR* summary) override;
    Platform::HRESULT get_Excerpt(std::int32_t sentences, std::int32_t unused1, std::int32_t unused2,
                                  IExcerpt** excerpt) override;
    Platform::HRESULT get_TitleHighlights(IHighlights** highlights) override;
    Platform::HRESULT get_URIHighlights(IHighlights** highlights) override;
    Platform::HRESULT get_SummaryHighlights(IHighlights** highlights) override;
    Platform::HRESULT get_IsCopyProtected(Platform::VARIANT_BOOL* value) override;

private:
    Vorsk::SmartPtr<COMHighlights> m_TitleHighlights;
    Vorsk::SmartPtr<COMHighlights> m_URIHighlights;
    Vorsk::SmartPtr<COMHighlights> m_SummaryHighlights;
};

class KYTOSEARCH_EXPORT COMSearchResults
    : public VorskCOM::DispatchCollection<COMSearchResults, SearchResults, ISearchResults, COMSearchResult,
                                          ISearchResult> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchResults> Create();

    // One result per hit, in the reply's order, each appended before it
    // is initialised: a hit whose address is no URI throws with the results
    // before it in place.
    void Initialize(KytoSearchBase* search, const Tolvan::QueryResultList& hits, std::int32_t offsetMinutes);
};

class KYTOSEARCH_EXPORT COMSearchResults2
    : public VorskCOM::DispatchCollection<COMSearchResults2, SearchResults2, ISearchResults2, COMSearchResult2,
                                          ISearchResult2> {
public:
    static const VorskCOM::DispatchTable& Table();
    static Vorsk::SmartPtr<COMSearchResults2> Create();

    void Initialize(KytoSearchBase* search, const Tolvan::QueryResultList& hits, std::int32_t offsetMinutes);
};

} // namespace KytoSearch
