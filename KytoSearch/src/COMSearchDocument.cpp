/*
 * Presents one loaded document to COM clients. Create makes the object and Initialize fills it
 * from a weighted record: sentences, highlight spans, shifted dates and the three address texts
 * are copied into members, while title, flags, size and fields are read from the shared record at
 * each call. Initialize must therefore succeed before a getter is used, since the getters
 * dereference m_Record without testing it. Getters run inside a boundary that takes the object's
 * lock and answers with an HRESULT. Collections are built from the copied spans and sentences when
 * first asked for, then handed out again from their members.
 */
#include "COMSearchDocument.h"

#include "SearchValues.h"

#include <Platform/Utf8.h>

#include <new>
#include <vector>

namespace KytoSearch {

// Pairs the names and ids that late-bound clients use with the interface methods. A client may
// have stored an id, so an existing number must keep its member; IsCopyProtected, for example, is
// 23.
const VorskCOM::DispatchTable& COMSearchDocument::Table()
{
    using I = ISearchDocument;
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    // A function-local static is built once, on the first call, and C++ makes that first call
    // thread-safe. Returns() names the automation type where the C++ type can't tell it:
    // VARIANT_BOOL is a plain short and DATE a plain double, so without it a flag or date would
    // look like a number.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&I::get_UniqueID>(u"UniqueID", 1),
        DispatchGet<&I::get_Title>(u"Title", 2),
        DispatchGet<&I::get_TitleHighlights>(u"TitleHighlights", 3),
        DispatchGet<&I::get_Summary>(u"Summary", 4),
        DispatchGet<&I::get_SummaryHighlights>(u"SummaryHighlights", 5),
        DispatchGet<&I::get_Sentences>(u"Sentences", 6),
        DispatchGet<&I::get_Concepts>(u"Concepts", 7),
        DispatchGet<&I::get_URI>(u"URI", 8),
        DispatchGet<&I::get_URIHighlights>(u"URIHighlights", 9),
        DispatchGet<&I::get_PrintableURI>(u"PrintableURI", 10),
        DispatchGet<&I::get_ClickableURI>(u"ClickableURI", 11),
        DispatchGet<&I::get_Size>(u"Size", 12),
        DispatchGet<&I::get_Date>(u"Date", 13).Returns(Platform::VT_DATE),
        DispatchGet<&I::get_IndexedDate>(u"IndexedDate", 14).Returns(Platform::VT_DATE),
        DispatchGet<&I::get_IsAttachment>(u"IsAttachment", 15).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_ContainsAttachment>(u"ContainsAttachment", 16).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_HasHTMLVersion>(u"HasHTMLVersion", 17).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_IsReference>(u"IsReference", 18).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_IsRecord>(u"IsRecord", 19).Returns(Platform::VT_BOOL),
        DispatchGet<&I::get_FieldValue>(u"FieldValue", 20),
        DispatchGet<&I::get_Excerpt>(u"Excerpt", 21),
        DispatchMethod<&I::WriteHTMLVersion>(u"WriteHTMLVersion", 22),
        DispatchGet<&I::get_IsCopyProtected>(u"IsCopyProtected", 23).Returns(Platform::VT_BOOL),
    };
    return table;
}

Vorsk::SmartPtr<COMSearchDocument> COMSearchDocument::Create(KytoSearchBase* owner,
                                                             const Tolvan::IndexedDocumentWeight& weight,
                                                             std::int32_t timeZoneOffset)
{
    // Two steps, because Initialize can throw. The smart pointer already owns the object then, so
    // a failed load releases it and the caller receives no half-filled document.
    Vorsk::SmartPtr<COMSearchDocument> document = MakeObject<COMSearchDocument>();
    document->Initialize(owner, weight, timeZoneOffset);
    return document;
}

void COMSearchDocument::Initialize(KytoSearchBase* owner, const Tolvan::IndexedDocumentWeight& weight,
                                   std::int32_t timeZoneOffset)
{
    // Initialize is public, so it takes the lock itself instead of relying on Create being the
    // caller.
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Owner = SearchReference(owner);
    m_Record = weight.GetDocument();
    // Tested before the first use of the record below. A weight without a record ends the load
    // with E_INVALIDARG.
    if (!m_Record)
        ThrowError(Platform::E_INVALIDARG);
    // Kept after the two dates are shifted because get_FieldValue passes it on to the field
    // lookup.
    m_TimeZoneOffset = timeZoneOffset;
    m_Sentences = weight.GetSentence();
    m_TitleHighlights = weight.GetTitleHighlights();
    m_URIHighlights = weight.GetURIHighlights();
    // The record is shared: the moved dates are kept here.
    m_Date = ShiftedDate(m_Record->GetDate(), timeZoneOffset);
    // Shifted by the same offset as m_Date, so that the two dates a client compares are in one
    // zone.
    m_RetrievedDate = ShiftedDate(m_Record->GetRetrievedDate(), timeZoneOffset);
    // Both addresses are passed, the clickable one and the plain one, as ClickableText works from
    // the pair.
    m_ClickableURI = ClickableText(m_Record->GetClickableURI(), m_Record->GetURI());
    m_PrintableURI = Platform::WidenUtf8(m_Record->GetPrintableURI().empty() ? m_Record->GetURI()
                                                                            : m_Record->GetPrintableURI());
    m_URI = Platform::WidenUtf8(m_Record->GetURI());
}

template <class Body>
Platform::HRESULT COMSearchDocument::MemoryBoundary(Body&& body) noexcept
{
    // The lock is taken inside the try because locking can itself throw, and an exception that
    // left this noexcept function would end the process.
    try {
        std::lock_guard<std::recursive_mutex> lock(ObjectLock());
        return UnlockedBoundary([&]() -> Platform::HRESULT {
            // Caught here, inside the body handed to UnlockedBoundary, so that exhausted memory
            // gets its own code before the general handling sees the exception. Other exceptions
            // pass on to UnlockedBoundary.
            try {
                return body();
            } catch (const std::bad_alloc&) {
                return Platform::E_OUTOFMEMORY;
            }
        });
    } catch (...) {
        // Reached by what the inner layers let through, such as a failure to take the lock.
        return Platform::E_UNEXPECTED;
    }
}

Platform::HRESULT COMSearchDocument::get_UniqueID(Platform::BSTR* id)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(id);
        // A failure while the id is computed or copied, exhausted memory included, is answered
        // with E_FAIL here and does not reach MethodBoundary.
        try {
            *id = NewText(UniqueIDText(*m_Record));
        } catch (...) {
            return Platform::E_FAIL;
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSearchDocument::get_Title(Platform::BSTR* title)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(title, m_Record->GetTitle()); });
}

Platform::HRESULT COMSearchDocument::get_TitleHighlights(IHighlights** highlights)
{
    return MemoryBoundary([&] {
        CheckOut(highlights);
        // The spans were fixed by Initialize, so one collection can serve later calls: a client
        // asking twice gets the same object.
        if (!m_TitleHighlightsCollection)
            m_TitleHighlightsCollection = COMHighlights::Create(m_TitleHighlights);
        return HandOut(m_TitleHighlightsCollection, highlights);
    });
}

Platform::HRESULT COMSearchDocument::get_Summary(std::int32_t words, Platform::BSTR* summary)
{
    return MemoryBoundary([&] {
        CheckOut(summary);
        // The sentences that show the expression, else the stored summary.
        std::u16string text;
        // The text and its spans come from one call and belong together: the spans mark places in
        // exactly this text, so a summary of another length needs its own.
        Tolvan::HighlightList spans;
        m_Record->GetQuerySummary(static_cast<std::uint32_t>(words), m_Sentences, text, spans);
        // Everything that can throw comes before the member is replaced. If the collection or the
        // text can't be made, m_SummaryHighlightsCollection still belongs to the last summary that
        // was handed out.
        const Vorsk::SmartPtr<COMHighlights> collection = COMHighlights::Create(spans);
        *summary = NewText(text);
        m_SummaryHighlightsCollection = collection;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSearchDocument::get_SummaryHighlights(IHighlights** highlights)
{
    return MemoryBoundary([&] {
        CheckOut(highlights);
        // Before a first successful get_Summary there are no spans, so the client gets an empty
        // collection and not an error. It stays in place until get_Summary replaces it.
        if (!m_SummaryHighlightsCollection)
            m_SummaryHighlightsCollection = COMHighlights::Create();
        return HandOut(m_SummaryHighlightsCollection, highlights);
    });
}

Platform::HRESULT COMSearchDocument::get_Sentences(ISentences** sentences)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(sentences);
        if (!m_SentencesCollection)
            m_SentencesCollection = COMSentences::Create(m_Sentences);
        return HandOut(m_SentencesCollection, sentences);
    });
}

Platform::HRESULT COMSearchDocument::get_Concepts(IConcepts** concepts)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(concepts);
        if (!m_ConceptsCollection)
            m_ConceptsCollection = COMConcepts::Create(*m_Record);
        return HandOut(m_ConceptsCollection, concepts);
    });
}

Platform::HRESULT COMSearchDocument::get_URI(Platform::BSTR* uri)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(uri, m_URI); });
}

Platform::HRESULT COMSearchDocument::get_URIHighlights(IHighlights** highlights)
{
    return MemoryBoundary([&] {
        CheckOut(highlights);
        if (!m_URIHighlightsCollection)
            m_URIHighlightsCollection = COMHighlights::Create(m_URIHighlights);
        return HandOut(m_URIHighlightsCollection, highlights);
    });
}

Platform::HRESULT COMSearchDocument::get_PrintableURI(Platform::BSTR* uri)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(uri, m_PrintableURI); });
}

Platform::HRESULT COMSearchDocument::get_ClickableURI(Platform::BSTR* uri)
{
    return MethodBoundary(ObjectLock(), [&] { return PutText(uri, m_ClickableURI); });
}

Platform::HRESULT COMSearchDocument::get_Size(std::int32_t* size)
{
    return MethodBoundary(ObjectLock(),
                          [&] { return PutValue(size, static_cast<std::int32_t>(m_Record->GetOriginalSize())); });
}

Platform::HRESULT COMSearchDocument::get_Date(Platform::DATE* date)
{
    // Reads the shifted copy. The record's own date has not been moved to the client's zone.
    return MethodBoundary(ObjectLock(), [&] { return PutValue(date, AutomationDate(m_Date)); });
}

Platform::HRESULT COMSearchDocument::get_IndexedDate(Platform::DATE* date)
{
    return MethodBoundary(ObjectLock(), [&] { return PutValue(date, AutomationDate(m_RetrievedDate)); });
}

Platform::HRESULT COMSearchDocument::get_IsAttachment(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(ObjectLock(), [&] { return PutBool(value, m_Record->GetIsAttachment()); });
}

Platform::HRESULT COMSearchDocument::get_ContainsAttachment(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(ObjectLock(), [&] { return PutBool(value, m_Record->GetContainsAttachment()); });
}

Platform::HRESULT COMSearchDocument::get_HasHTMLVersion(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(ObjectLock(), [&] { return PutBool(value, m_Record->GetHasHTMLVersion()); });
}

Platform::HRESULT COMSearchDocument::get_IsReference(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(ObjectLock(), [&] { return PutBool(value, m_Record->GetIsReference()); });
}

Platform::HRESULT COMSearchDocument::get_IsRecord(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(ObjectLock(), [&] { return PutBool(value, m_Record->GetIsRecord()); });
}

Platform::HRESULT COMSearchDocument::get_IsCopyProtected(Platform::VARIANT_BOOL* value)
{
    return MethodBoundary(ObjectLock(), [&] { return PutBool(value, m_Record->GetIsCopyProtected()); });
}

Platform::HRESULT COMSearchDocument::get_FieldValue(Platform::BSTR name, Platform::VARIANT* value)
{
    return MethodBoundary(ObjectLock(), [&] {
        // Must come before name[0] is read on the next line.
        CheckOut(name);
        // Two tests, since a BSTR carries its own length: a name of length 0 is refused, and so is
        // one of length 4 that begins with a NUL, which would read as empty text.
        if (name[0] == 0 || Platform::SysStringLen(name) == 0)
            ThrowError(Platform::E_INVALIDARG);
        CheckOut(value);
        // m_Fields is the object's own table and is passed along with the record at each lookup;
        // the offset lets date values be moved like m_Date.
        LookUpField(*m_Record, m_Fields, TextOf(name), m_TimeZoneOffset, *value);
        return Platform::S_OK;
    });
}

Platform::HRESULT COMSearchDocument::get_Excerpt(std::int32_t sentences, IExcerpt** excerpt)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(excerpt);
        // Made once, for the first count asked.
        if (!m_Excerpt)
            m_Excerpt = COMExcerpt::Create(static_cast<std::uint32_t>(sentences), m_Sentences);
        return HandOut(m_Excerpt, excerpt);
    });
}

Platform::HRESULT COMSearchDocument::WriteHTMLVersion(Platform::IUnknown* output)
{
    // The document's lock is held through the highlighter's exchange.
    return MethodBoundary(ObjectLock(), [&] {
        // The lock is a recursive mutex, so a call back into this document on the same thread can
        // take it again.
        CheckOut(output);
        ISearch2* owner = nullptr;
        // QueryInterface adds a reference on success. An absent search object, or one without
        // ISearch2, gives E_UNEXPECTED, as only that interface is used here to reach a
        // highlighter.
        if (m_Owner.Interface() == nullptr ||
            Platform::FAILED(m_Owner.Interface()->QueryInterface(IID_ISearch2, reinterpret_cast<void**>(&owner))))
            ThrowError(Platform::E_UNEXPECTED);
        IQueryHighlighter* highlighter = nullptr;
        // The result is kept and tested after owner is released, so a failing getter does not
        // leave the reference behind.
        const Platform::HRESULT made = owner->get_QueryHighlighter(&highlighter);
        owner->Release();
        if (Platform::FAILED(made))
            return made;
        // An empty query: the stored copy, nothing highlighted.
        const Platform::BSTR query = NewText(std::u16string());
        // The outcome is stored so that the query text and the highlighter, both held by raw
        // pointers, can be freed before it is returned, for a failed write as well.
        const Platform::HRESULT written = highlighter->HighlightQueryInDocument(this, query, output);
        Platform::SysFreeString(query);
        highlighter->Release();
        return written;
    });
}

} // namespace KytoSearch
