#include "COMSearchResults.h"

#include "SearchValues.h"

#include <Platform/Utf8.h>

#include <vector>

namespace KytoSearch {

namespace COMSearchResultsDetail {

// The members both result interfaces share, slots 7 to 28 (Excerpt apart).
template <class I>
std::vector<VorskCOM::DispatchMember> SharedMembers()
{
    using VorskCOM::DispatchGet;
    return {
        DispatchGet<&I::get_UniqueID>(u"UniqueID", 1),
        DispatchGet<&I::get_CollectionID>(u"CollectionID", 2),
        DispatchGet<&I::get_SourceID>(u"SourceID", 3),
        DispatchGet<&I::get_Title>(u"Title", 4),
        DispatchGet<&I::get_Summary>(u"Summary", 5),
        DispatchGet<&I::get_URI>(u"URI", 6),
        DispatchGet<&I::get_PrintableURI>(u"PrintableURI", 7),
        DispatchGet<&I::get_ClickableURI>(u"ClickableURI", 8),
        DispatchGet<&I::get_Weight>(u"Weight", 9),
        DispatchGet<&I::get_Score>(u"Score", 10),
        DispatchGet<&I::get_Size>(u"Size", 11),
        DispatchGet<&I::get_Date>(u"Date", 12).Returns(Platform::VT_DATE),
        DispatchGet<&I::get_IndexedDate>(u"IndexedDate", 13).Returns(Platform::VT_DATE),
        DispatchGet<&I::get_IsAttachment>(u"IsAttachment", 14).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_ContainsAttachment>(u"ContainsAttachment", 15).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_HasHTMLVersion>(u"HasHTMLVersion", 16).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_IsReference>(u"IsReference", 17).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_IsRecord>(u"IsRecord", 18).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_Fixed>(u"Fixed", 19).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_FieldValue>(u"FieldValue", 20),
        DispatchGet<&I::get_Concepts>(u"Concepts", 21),
        DispatchGet<&I::get_Sentences>(u"Sentences", 22),
    };
}

template <class Collection, class Result>
void FillResults(Collection& collection, KytoSearchBase* search, const Tolvan::QueryResultList& hits,
                 std::int32_t offsetMinutes)
{
    collection.m_coll.reserve(collection.m_coll.size() + hits.size());
    for (const Tolvan::QueryResultPtr& hit : hits) {
        Vorsk::SmartPtr<Result> result = MakeObject<Result>();
        collection.m_coll.push_back(result);
        result->Initialize(search, hit, offsetMinutes);
    }
}

} // namespace COMSearchResultsDetail

// ---- What both generations share ----

template <class T, class CoClass, class Interface>
void SearchResultObject<T, CoClass, Interface>::Initialize(KytoSearchBase* search, const Tolvan::QueryResultPtr& hit,
                                                           std::int32_t offsetMinutes)
{
    std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
    m_Search = SearchReference(search);
    m_Hit = hit;
    m_Offset = offsetMinutes;
    Tolvan::IndexedDocument& document = m_Hit->Document;
    document.SetDate(ShiftedDate(document.GetDate(), offsetMinutes));
    document.SetRetrievedDate(ShiftedDate(document.GetRetrievedDate(), offsetMinutes));
    m_ClickableURI = ClickableText(document.GetClickableURI(), document.GetURI());
    m_PrintableURI = Platform::WidenUtf8(document.GetPrintableURI().empty() ? document.GetURI()
                                                                            : document.GetPrintableURI());
    m_URI = Platform::WidenUtf8(document.GetURI());
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_UniqueID(Platform::BSTR* id)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutText(id, UniqueIDText(Document())); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_CollectionID(std::int32_t* id)
{
    return MethodBoundary(this->ObjectLock(),
                          [&] { return PutValue(id, static_cast<std::int32_t>(Document().GetCollectionID())); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_SourceID(std::int32_t* id)
{
    return MethodBoundary(this->ObjectLock(),
                          [&] { return PutValue(id, static_cast<std::int32_t>(Document().GetSourceID())); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_Title(Platform::BSTR* title)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutText(title, Document().GetTitle()); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_URI(Platform::BSTR* uri)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutText(uri, m_URI); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_PrintableURI(Platform::BSTR* uri)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutText(uri, m_PrintableURI); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_ClickableURI(Platform::BSTR* uri)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutText(uri, m_ClickableURI); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_Weight(std::int32_t* weight)
{
    return MethodBoundary(this->ObjectLock(),
                          [&] { return PutValue(weight, static_cast<std::int32_t>(m_Hit->Weight)); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_Score(float* score)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutValue(score, m_Hit->PctScore); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_Size(std::int32_t* size)
{
    return MethodBoundary(this->ObjectLock(),
                          [&] { return PutValue(size, static_cast<std::int32_t>(Document().GetOriginalSize())); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_Date(Platform::DATE* date)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutValue(date, AutomationDate(Document().GetDate())); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_IndexedDate(Platform::DATE* date)
{
    return MethodBoundary(this->ObjectLock(),
                          [&] { return PutValue(date, AutomationDate(Document().GetRetrievedDate())); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_IsAttachment(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutBool(value, Document().GetIsAttachment()); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_ContainsAttachment(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutBool(value, Document().GetContainsAttachment()); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_HasHTMLVersion(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutBool(value, Document().GetHasHTMLVersion()); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_IsReference(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutBool(value, Document().GetIsReference()); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_IsRecord(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutBool(value, Document().GetIsRecord()); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_Fixed(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(this->ObjectLock(), [&] { return PutBool(value, m_Hit->Fixed); });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_FieldValue(Platform::BSTR name,
                                                                             Platform::VARIANT* value)
{
    return MethodBoundary(this->ObjectLock(), [&] {
        CheckOut(name);
        if (Platform::SysStringLen(name) == 0)
            ThrowError(Platform::E_INVALIDARG);
        CheckOut(value);
        LookUpField(Document(), m_Fields, TextOf(name), m_Offset, *value);
        return Platform::S_OK;
    });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_Concepts(IConcepts** concepts)
{
    return MethodBoundary(this->ObjectLock(), [&] {
        CheckOut(concepts);
        if (!m_Concepts)
            m_Concepts = COMConcepts::Create(Document());
        return HandOut(m_Concepts, concepts);
    });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::get_Sentences(ISentences** sentences)
{
    return MethodBoundary(this->ObjectLock(), [&] {
        CheckOut(sentences);
        if (!m_Sentences)
            m_Sentences = COMSentences::Create(m_Hit->Sentence);
        return HandOut(m_Sentences, sentences);
    });
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::Summary(std::int32_t words, Platform::BSTR* summary,
                                                                      Tolvan::HighlightList* spans)
{
    CheckOut(summary);
    std::u16string text;
    Tolvan::HighlightList highlights;
    // The sentences that show the query, else the stored summary.
    Document().GetQuerySummary(static_cast<std::uint32_t>(words), m_Hit->Sentence, text, highlights);
    *summary = NewText(text);
    if (spans != nullptr)
        *spans = highlights;
    return Platform::S_OK;
}

template <class T, class CoClass, class Interface>
Platform::HRESULT SearchResultObject<T, CoClass, Interface>::ExcerptOf(std::int32_t sentences, IExcerpt** excerpt)
{
    CheckOut(excerpt);
    // Built for the first count asked; later counts get the same excerpt.
    if (!m_Excerpt)
        m_Excerpt = COMExcerpt::Create(static_cast<std::uint32_t>(sentences), m_Hit->Sentence);
    return HandOut(m_Excerpt, excerpt);
}

template class SearchResultObject<COMSearchResult, SearchResult, ISearchResult>;
template class SearchResultObject<COMSearchResult2, SearchResult2, ISearchResult2>;

// ---- COMSearchResult ----

const VorskCOM::DispatchTable& COMSearchResult::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table(COMSearchResultsDetail::SharedMembers<ISearchResult>(),
                                               {DispatchGet<&ISearchResult::get_Excerpt>(u"Excerpt", 23)});
    return table;
}

Vorsk::SmartPtr<COMSearchResult> COMSearchResult::Create(KytoSearchBase* search, const Tolvan::QueryResultPtr& hit,
                                                         std::int32_t offsetMinutes)
{
    Vorsk::SmartPtr<COMSearchResult> result = MakeObject<COMSearchResult>();
    result->Initialize(search, hit, offsetMinutes);
    return result;
}

Platform::HRESULT COMSearchResult::get_Summary(std::int32_t words, Platform::BSTR* summary)
{
    return MethodBoundary(ObjectLock(), [&] { return Summary(words, summary, nullptr); });
}

Platform::HRESULT COMSearchResult::get_Excerpt(std::int32_t sentences, IExcerpt** excerpt)
{
    return MethodBoundary(ObjectLock(), [&] { return ExcerptOf(sentences, excerpt); });
}

// ---- COMSearchResult2 ----

const VorskCOM::DispatchTable& COMSearchResult2::Table()
{
    using VorskCOM::DispatchGet;
    static const VorskCOM::DispatchTable table(
        COMSearchResultsDetail::SharedMembers<ISearchResult2>(),
        {DispatchGet<&ISearchResult2::get_Excerpt>(u"Excerpt", 23).Optional(2),
         DispatchGet<&ISearchResult2::get_TitleHighlights>(u"TitleHighlights", 24),
         DispatchGet<&ISearchResult2::get_URIHighlights>(u"URIHighlights", 25),
         DispatchGet<&ISearchResult2::get_SummaryHighlights>(u"SummaryHighlights", 26),
         DispatchGet<&ISearchResult2::get_IsCopyProtected>(u"IsCopyProtected", 27).Returns(Platform::VT_BOOL)});
    return table;
}

Vorsk::SmartPtr<COMSearchResult2> COMSearchResult2::Create(KytoSearchBase* search, const Tolvan::QueryResultPtr& hit,
                                                           std::int32_t offsetMinutes)
{
    Vorsk::SmartPtr<COMSearchResult2> result = MakeObject<COMSearchResult2>();
    result->Initialize(search, hit, offsetMinutes);
    return result;
}

Platform::HRESULT COMSearchResult2::get_Summary(std::int32_t words, Platform::BSTR* summary)
{
    return MethodBoundary(ObjectLock(), [&] {
        Tolvan::HighlightList spans;
        Summary(words, summary, &spans);
        // Its spans replace the held ones; a collection a client holds
        // stays as it was.
        try {
            m_SummaryHighlights = COMHighlights::Create(spans);
        } catch (...) {
            Platform::SysFreeString(*summary);
            *summary = nullptr;
            throw;
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSearchResult2::get_Excerpt(std::int32_t sentences, std::int32_t, std::int32_t, IExcerpt** excerpt)
{
    return MethodBoundary(ObjectLock(), [&] { return ExcerptOf(sentences, excerpt); });
}

Platform::HRESULT COMSearchResult2::get_TitleHighlights(IHighlights** highlights)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(highlights);
        if (!m_TitleHighlights)
            m_TitleHighlights = COMHighlights::Create(m_Hit->TitleHighlights);
        return HandOut(m_TitleHighlights, highlights);
    });
}

Platform::HRESULT COMSearchResult2::get_URIHighlights(IHighlights** highlights)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(highlights);
        if (!m_URIHighlights)
            m_URIHighlights = COMHighlights::Create(m_Hit->URIHighlights);
        return HandOut(m_URIHighlights, highlights);
    });
}

Platform::HRESULT COMSearchResult2::get_SummaryHighlights(IHighlights** highlights)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(highlights);
        if (!m_SummaryHighlights)
            m_SummaryHighlights = COMHighlights::Create();
        return HandOut(m_SummaryHighlights, highlights);
    });
}

Platform::HRESULT COMSearchResult2::get_IsCopyProtected(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(ObjectLock(), [&] { return PutBool(value, Document().GetIsCopyProtected()); });
}

// ---- The collections ----

const VorskCOM::DispatchTable& COMSearchResults::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<ISearchResults>(), {});
    return table;
}

Vorsk::SmartPtr<COMSearchResults> COMSearchResults::Create()
{
    return MakeObject<COMSearchResults>();
}

void COMSearchResults::Initialize(KytoSearchBase* search, const Tolvan::QueryResultList& hits,
                                  std::int32_t offsetMinutes)
{
    COMSearchResultsDetail::FillResults<COMSearchResults, COMSearchResult>(*this, search, hits, offsetMinutes);
}

const VorskCOM::DispatchTable& COMSearchResults2::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<ISearchResults2>(), {});
    return table;
}

Vorsk::SmartPtr<COMSearchResults2> COMSearchResults2::Create()
{
    return MakeObject<COMSearchResults2>();
}

void COMSearchResults2::Initialize(KytoSearchBase* search, const Tolvan::QueryResultList& hits,
                                   std::int32_t offsetMinutes)
{
    COMSearchResultsDetail::FillResults<COMSearchResults2, COMSearchResult2>(*this, search, hits, offsetMinutes);
}

} // namespace KytoSearch
