/*
 * Asks the instance over a pipe to highlight a query, and returns the text or has a highlighted
 * document written to the caller's stream. The user preferences are fetched when a property is
 * first used, changed locally, and sent along with a request only once m_Modified is set. Edits to
 * the tag collection a caller holds are gathered into the preferences just before a request. The
 * object lock guards connection, preferences and tags during each COM member. Two sinks adapt the
 * caller's stream and response object to the reader that receives the document.
 */
#include "COMQueryHighlighter.h"

#include "COMSearchDocument.h"
#include "SearchValues.h"

#include <InstanceHelper/DocumentRecords.h>
#include <InstanceHelper/HighlightQueryRecords.h>
#include <InstanceHelper/InstanceMessages.h>

#include <VorskCore/VorskUtilities.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

namespace KytoSearch {

namespace COMQueryHighlighterDetail {

using Tolvan::InstanceMessages;

// 7-bit text: code units up to 0x7F as they are, others as "&#N;".
std::u16string SevenBit(const std::u16string& text)
{
    // Works unit by unit: U+00E9 becomes "&#233;", while "<", ">" and "&" are below 0x80 and pass
    // unchanged, so markup already in the text stays markup.
    std::u16string written;
    // A lower bound: a replaced unit takes six to eight units, from "&#128;" to "&#65535;", and
    // the string then grows.
    written.reserve(text.size());
    for (const char16_t unit : text) {
        if (unit <= 0x7F) {
            written.push_back(unit);
            continue;
        }
        written += u"&#";
        // std::to_string gives decimal digits only, so widening each char to char16_t keeps its
        // value.
        for (const char c : std::to_string(static_cast<unsigned>(unit)))
            written.push_back(static_cast<char16_t>(c));
        written.push_back(u';');
    }
    return written;
}

// A COM reference of the tests' and clients' objects, released at the end.
template <class I>
class Held {
public:
    Held() = default;
    ~Held()
    {
        if (m_Object != nullptr)
            m_Object->Release();
    }
    // Two copies would release the same reference twice, so copying is ruled out.
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    // For a single QueryInterface call per holder: a second one would overwrite the pointer, and
    // the first reference would never be released.
    I** Out() { return &m_Object; }
    I* Get() const { return m_Object; }

private:
    I* m_Object = nullptr;
};

// HighlightQueryInDocument takes a document interface: the table converts
// the script's value to an IDispatch, and the call gets the document face of
// that object (null when it has none, which the member refuses).
VorskCOM::DispatchMember InDocumentMember(Platform::DISPID id)
{
    VorskCOM::DispatchMember member;
    member.name = u"HighlightQueryInDocument";
    member.id = id;
    member.kind = VorskCOM::MemberKind::METHOD;
    // The types stand in the order in which the lambda reads arguments[0] to arguments[2].
    member.parameters = {Platform::VT_DISPATCH, Platform::VT_BSTR, Platform::VT_UNKNOWN};
    member.result = Platform::VT_EMPTY;
    member.invoke = [](void* face, Platform::VARIANT* arguments, Platform::VARIANT*) {
        ISearchDocument* document = nullptr;
        // document stays null if the script passed no object or the object lacks the interface. On
        // success it carries a reference, given back after the call.
        if (arguments[0].pdispVal != nullptr)
            arguments[0].pdispVal->QueryInterface(IID_ISearchDocument, reinterpret_cast<void**>(&document));
        // The query text and the output object are borrowed from the arguments, so they are not
        // freed or released here.
        const Platform::HRESULT result = static_cast<IQueryHighlighter*>(face)->HighlightQueryInDocument(
            document, arguments[1].bstrVal, arguments[2].punkVal);
        if (document != nullptr)
            document->Release();
        return result;
    };
    return member;
}

} // namespace COMQueryHighlighterDetail

// ---- DocumentStreamSink ----

DocumentStreamSink::DocumentStreamSink(Platform::IStream* stream) : m_Stream(stream)
{
    // The sink keeps its own reference, so the stream lives as long as the sink. A null stream is
    // allowed; Write and Commit then return false.
    if (m_Stream != nullptr)
        m_Stream->AddRef();
}

DocumentStreamSink::~DocumentStreamSink()
{
    if (m_Stream != nullptr)
        m_Stream->Release();
}

// A short write counts as a failure: if 4096 bytes are offered and the stream takes 1000, the
// result is false even though the call itself succeeded.
bool DocumentStreamSink::Write(const void* bytes, std::uint32_t count)
{
    // Starts at 0, so a stream that reports success without setting the count fails for any
    // non-empty block.
    std::uint32_t written = 0;
    return m_Stream != nullptr && Platform::SUCCEEDED(m_Stream->Write(bytes, count, &written)) && written == count;
}

bool DocumentStreamSink::Commit()
{
    if (m_Stream == nullptr)
        return false;
    const Platform::HRESULT committed = m_Stream->Commit(Platform::STGC_DEFAULT);
    // A stream that does not implement Commit has nothing to finish, so that one error passes as
    // success; other failures do not.
    return Platform::SUCCEEDED(committed) || committed == Platform::STG_E_UNIMPLEMENTEDFUNCTION;
}

// ---- ResponseOutputSink ----

ResponseOutputSink::ResponseOutputSink(Platform::IResponse* response) : m_Response(response)
{
    if (m_Response != nullptr)
        m_Response->AddRef();
}

ResponseOutputSink::~ResponseOutputSink()
{
    if (m_Response != nullptr)
        m_Response->Release();
}

bool ResponseOutputSink::Flush()
{
    return m_Response != nullptr && Platform::SUCCEEDED(m_Response->Flush());
}

bool ResponseOutputSink::IsClientConnected()
{
    // Starts as false, and a failed call yields false as well, so an unknown state reads as a
    // client that has gone. Any nonzero answer counts as connected.
    Platform::VARIANT_BOOL connected = Platform::VARIANT_FALSE;
    return m_Response != nullptr && Platform::SUCCEEDED(m_Response->IsClientConnected(&connected)) && connected != 0;
}

// ---- COMQueryHighlighter ----

const VorskCOM::DispatchTable& COMQueryHighlighter::Table()
{
    using I = IQueryHighlighter;
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    using VorskCOM::DispatchPut;
    // A getter and its setter share one id, as the two sides of one property. The switches name
    // VT_BOOL explicitly on both sides, and the last entry is built by hand because it converts
    // its first argument.
    static const VorskCOM::DispatchTable table{
        DispatchGet<&I::get_UseStemming>(u"UseStemming", 1).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_UseStemming>(u"UseStemming", 1).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_UseStopWords>(u"UseStopWords", 2).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_UseStopWords>(u"UseStopWords", 2).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_IgnoreAccents>(u"IgnoreAccents", 3).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_IgnoreAccents>(u"IgnoreAccents", 3).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_UseWildcards>(u"UseWildcards", 4).Returns(Platform::VT_BOOL),
        DispatchPut<&I::put_UseWildcards>(u"UseWildcards", 4).Param(0, Platform::VT_BOOL),
        DispatchGet<&I::get_HighlightTags>(u"HighlightTags", 5),
        DispatchMethod<&I::Reload>(u"Reload", 6),
        DispatchMethod<&I::HighlightQuery>(u"HighlightQuery", 7),
        COMQueryHighlighterDetail::InDocumentMember(8),
    };
    return table;
}

Vorsk::SmartPtr<COMQueryHighlighter> COMQueryHighlighter::Create(KytoSearchBase* connection)
{
    Vorsk::SmartPtr<COMQueryHighlighter> highlighter = MakeObject<COMQueryHighlighter>();
    highlighter->SetConnection(connection);
    return highlighter;
}

// The lock keeps the connection from changing in the middle of another thread's call. Preferences
// already loaded stay as they are; Reload fetches them over the new connection.
void COMQueryHighlighter::SetConnection(KytoSearchBase* connection)
{
    std::lock_guard<std::recursive_mutex> lock(ObjectLock());
    m_Connection = SearchReference(connection);
}

// The reference is good only while m_Connection holds the object, so callers must already have the
// object lock.
KytoSearchBase& COMQueryHighlighter::Connection() const
{
    // Without a search object there is no pipe to open.
    if (!m_Connection)
        throw VorskWindows::NamedPipe::CannotOpenPipeException();
    return *m_Connection;
}

// Uses the instance's own message, or the system text for the code if there is none. Code 0 is
// reported as E_UNEXPECTED, since an error carrying 0 would read as S_OK.
void COMQueryHighlighter::ReportInstanceError(const Tolvan::ResultDefaultCommand& result)
{
    std::u16string text = result.GetResultError().ErrorMessage();
    const Platform::HRESULT code = result.GetCode();
    if (text.empty())
        text = Vorsk::GetLastErrorMessage(code);
    ReportError(text, code != 0 ? code : Platform::E_UNEXPECTED, 0, true);
    // ReportError throws with the throw flag.
    ThrowError(Platform::E_UNEXPECTED);
}

// Fetches the preferences once; later calls return at the first test until Reload clears m_Loaded.
// It takes no lock itself and relies on the calling member to hold it.
void COMQueryHighlighter::LoadUserPrefs()
{
    if (m_Loaded)
        return;
    InstanceSession session(Connection());
    WriteRequest(session.Pipe(), COMQueryHighlighterDetail::InstanceMessages::HighlightQueryUserPrefs);
    // Read whole into a record of its own: a failed read leaves the held
    // preferences as they were.
    Tolvan::HighlightQueryUserPrefs fetched;
    ReadResult(session.Pipe(), fetched);
    // The reply has been read whole, so the conversation is ended before the answer is judged; a
    // refusal is still a finished exchange.
    session.End();
    std::u16string text;
    if (fetched.GetError(text)) {
        // A refused fetch answers its record's initial values: not the
        // instance's preferences.
        ReportError(text, Platform::E_FAIL, 0, true);
    }
    m_Prefs = fetched;
    // Refills the collection that callers may already hold instead of making a new one, so their
    // pointer shows the reloaded tags.
    if (m_Tags)
        m_Tags->LoadTags(*m_Prefs.HighlightTags());
    // Set last: an exception in an earlier step leaves it false, and the next property access
    // tries again.
    m_Loaded = true;
    m_Modified = false;
}

// Does nothing if no tag collection was ever made or if nobody changed it. Call it before testing
// m_Modified for a request, because it may set that flag.
void COMQueryHighlighter::StoreTagsInUserPrefs()
{
    if (!m_Tags || !m_Tags->Modified())
        return;
    // The new list is filled aside and put in place when complete, so an exception on the way
    // leaves the old list in the preferences.
    Tolvan::HighlightQueryUserPrefs::SharedTagList list(new Tolvan::HighlightQueryUserPrefs::TagList);
    for (const Vorsk::SmartPtr<COMHighlightTag>& tag : m_Tags->Snapshot()) {
        IHighlightTag* face = tag.Get();
        Platform::BSTR start = nullptr;
        Platform::BSTR end = nullptr;
        // If the start text fails, the end text is not asked for and stays null. A tag without
        // both texts is left out of the list.
        if (Platform::SUCCEEDED(face->get_StartTag(&start)) && Platform::SUCCEEDED(face->get_EndTag(&end)))
            list->emplace_back(TextOf(start), TextOf(end));
        // Freed on success and failure alike; SysFreeString accepts null.
        Platform::SysFreeString(start);
        Platform::SysFreeString(end);
    }
    m_Prefs.HighlightTags(list);
    m_Tags->ClearModified();
    // The highlight calls do not reset this, so later requests keep carrying the preferences until
    // Reload.
    m_Modified = true;
}

// Serves the four switch getters; the member pointer picks the switch. The first read may contact
// the instance, so even a plain property read can fail with a connection error.
Platform::HRESULT COMQueryHighlighter::GetSwitch(Switch get, Platform::VARIANT_BOOL* value)
{
    // Runs before LoadUserPrefs, so a null pointer does not cost a conversation with the instance.
    CheckOut(value);
    LoadUserPrefs();
    *value = Bool((m_Prefs.*get)());
    return Platform::S_OK;
}

Platform::HRESULT COMQueryHighlighter::PutSwitch(Switch get, SetSwitch set, Platform::VARIANT_BOOL value)
{
    // Has to come before the change: a later first load would overwrite the new value and clear
    // m_Modified.
    LoadUserPrefs();
    // Only VARIANT_TRUE is true: 1 is false.
    const bool wanted = value == Platform::VARIANT_TRUE;
    // Writing the value already held leaves m_Modified alone, so the preferences are not sent for
    // nothing. With a switch that is off, VARIANT_TRUE (-1) turns it on and marks a change, while
    // 1 does neither.
    if ((m_Prefs.*get)() != wanted) {
        (m_Prefs.*set)(wanted);
        m_Modified = true;
    }
    return Platform::S_OK;
}

Platform::HRESULT COMQueryHighlighter::get_UseStemming(Platform::VARIANT_BOOL* use)
{
    return MethodBoundary(ObjectLock(), [&] { return GetSwitch(&Tolvan::HighlightQueryUserPrefs::UseStemming, use); });
}

Platform::HRESULT COMQueryHighlighter::put_UseStemming(Platform::VARIANT_BOOL use)
{
    return MethodBoundary(ObjectLock(), [&] {
        // The same name appears twice because it is overloaded: the Switch parameter selects the
        // getter and SetSwitch the setter.
        return PutSwitch(&Tolvan::HighlightQueryUserPrefs::UseStemming, &Tolvan::HighlightQueryUserPrefs::UseStemming,
                         use);
    });
}

Platform::HRESULT COMQueryHighlighter::get_UseStopWords(Platform::VARIANT_BOOL* use)
{
    return MethodBoundary(ObjectLock(),
                          [&] { return GetSwitch(&Tolvan::HighlightQueryUserPrefs::UseStopWords, use); });
}

Platform::HRESULT COMQueryHighlighter::put_UseStopWords(Platform::VARIANT_BOOL use)
{
    return MethodBoundary(ObjectLock(), [&] {
        return PutSwitch(&Tolvan::HighlightQueryUserPrefs::UseStopWords,
                         &Tolvan::HighlightQueryUserPrefs::UseStopWords, use);
    });
}

Platform::HRESULT COMQueryHighlighter::get_IgnoreAccents(Platform::VARIANT_BOOL* ignore)
{
    return MethodBoundary(ObjectLock(),
                          [&] { return GetSwitch(&Tolvan::HighlightQueryUserPrefs::IgnoreAccents, ignore); });
}

Platform::HRESULT COMQueryHighlighter::put_IgnoreAccents(Platform::VARIANT_BOOL ignore)
{
    return MethodBoundary(ObjectLock(), [&] {
        return PutSwitch(&Tolvan::HighlightQueryUserPrefs::IgnoreAccents,
                         &Tolvan::HighlightQueryUserPrefs::IgnoreAccents, ignore);
    });
}

Platform::HRESULT COMQueryHighlighter::get_UseWildcards(Platform::VARIANT_BOOL* use)
{
    return MethodBoundary(ObjectLock(),
                          [&] { return GetSwitch(&Tolvan::HighlightQueryUserPrefs::UseWildcards, use); });
}

Platform::HRESULT COMQueryHighlighter::put_UseWildcards(Platform::VARIANT_BOOL use)
{
    return MethodBoundary(ObjectLock(), [&] {
        return PutSwitch(&Tolvan::HighlightQueryUserPrefs::UseWildcards,
                         &Tolvan::HighlightQueryUserPrefs::UseWildcards, use);
    });
}

Platform::HRESULT COMQueryHighlighter::get_HighlightTags(IHighlightTags** tags)
{
    return MethodBoundary(ObjectLock(), [&] {
        CheckOut(tags);
        LoadUserPrefs();
        // Made once and then shared with each caller, so that StoreTagsInUserPrefs finds their
        // edits in m_Tags.
        if (!m_Tags) {
            const Vorsk::SmartPtr<COMHighlightTags> made = COMHighlightTags::Create();
            made->LoadTags(*m_Prefs.HighlightTags());
            // Stored only after the tags are loaded; if loading throws, m_Tags stays empty and the
            // next call starts over.
            m_Tags = made;
        }
        return HandOut(m_Tags, tags);
    });
}

// Drops local switch changes by fetching the preferences again. If the fetch fails, m_Loaded stays
// false and the next property access repeats it.
Platform::HRESULT COMQueryHighlighter::Reload()
{
    return MethodBoundary(ObjectLock(), [&] {
        m_Loaded = false;
        m_Modified = false;
        LoadUserPrefs();
        return Platform::S_OK;
    });
}

// Sends the query and returns the highlighted text in 7-bit form. The index id is cut to 16 bits,
// so 65537 goes out as 1 and -1 as 65535. It does not load the preferences: if no property was
// used before, the request goes without them.
Platform::HRESULT COMQueryHighlighter::HighlightQuery(Platform::BSTR query, std::int32_t physicalIndexId,
                                                      Platform::BSTR* highlighted)
{
    return MethodBoundary(ObjectLock(), [&] {
        // A null BSTR often stands for an empty string in COM, but here it is refused; an empty,
        // non-null one gets past this test.
        if (query == nullptr)
            ThrowError(Platform::E_POINTER);
        CheckOut(highlighted);
        // Opened before the tags are gathered, so without a connection the tag changes stay marked
        // for the next try.
        InstanceSession session(Connection());
        StoreTagsInUserPrefs();
        Tolvan::RequestHighlightQuery request;
        request.SetQuery(TextOf(query, true));
        // The instance keeps the index's low 16 bits.
        request.SetPhysicalIndexID(static_cast<std::uint16_t>(physicalIndexId & 0xFFFF));
        if (m_Modified)
            request.SetUserPrefs(m_Prefs);
        WriteRequest(session.Pipe(), COMQueryHighlighterDetail::InstanceMessages::HighlightQuery, request);
        Tolvan::ResultHighlightQuery result;
        ReadResult(session.Pipe(), result);
        std::u16string text;
        // Checked before the text is used. ReportInstanceError does not return.
        if (result.GetError(text))
            ReportInstanceError(result);
        const Platform::BSTR written = NewText(COMQueryHighlighterDetail::SevenBit(result.GetHighlightedQuery()));
        // Nothing owns the new BSTR yet, so it is freed by hand if ending the session throws. The
        // caller's pointer is set only after a clean end.
        try {
            session.End();
        } catch (...) {
            Platform::SysFreeString(written);
            throw;
        }
        *highlighted = written;
        return Platform::S_OK;
    });
}

Platform::HRESULT COMQueryHighlighter::HighlightQueryInDocument(ISearchDocument* document, Platform::BSTR query,
                                                                Platform::IUnknown* output)
{
    using COMQueryHighlighterDetail::Held;
    return MethodBoundary(ObjectLock(), [&] {
        // The arguments are checked and the request is built before the session opens, so a bad
        // call never reaches the pipe.
        if (document == nullptr || query == nullptr || output == nullptr)
            ThrowError(Platform::E_POINTER);
        // A loaded document of this server only.
        const auto* loaded = dynamic_cast<const COMSearchDocument*>(document);
        if (loaded == nullptr || !loaded->Record())
            ThrowError(Platform::E_INVALIDARG);
        Held<Platform::IResponse> response;
        // The result is ignored on purpose: a response object is optional, and without one the
        // holder stays null and the reader gets no response sink. The stream below is required.
        output->QueryInterface(Platform::IID_IResponse, reinterpret_cast<void**>(response.Out()));
        Held<Platform::IStream> stream;
        if (Platform::FAILED(output->QueryInterface(Platform::IID_IStream, reinterpret_cast<void**>(stream.Out()))) ||
            stream.Get() == nullptr)
            ThrowError(Platform::E_POINTER);

        // A reference into the document object, valid here because the caller keeps the document
        // alive for the length of the call.
        const Tolvan::IndexedDocument& record = *loaded->Record();
        Tolvan::RequestHighlightQueryInDocument request;
        // Unless the record is marked case-sensitive, the URI goes out in lower case:
        // "Docs/Page.htm" becomes "docs/page.htm".
        request.SetURI(record.GetIsCaseSensitive() ? loaded->URIText() : Vorsk::ToLower(loaded->URIText()));
        request.SetPhysicalIndexID(record.GetPhysicalID());
        request.SetMirrorID(record.GetMirrorID());
        request.SetSliceID(record.GetSliceID());
        request.SetDocumentID(record.GetDocumentID());
        request.SetCollectionID(record.GetCollectionID());
        request.SetSourceID(record.GetSourceID());
        request.SetQuery(TextOf(query, true));

        InstanceSession session(Connection());
        StoreTagsInUserPrefs();
        {
            // Written by hand instead of through WriteRequest, because the optional preferences
            // follow the request. EndMessage comes after both, so they travel as one message.
            Vorsk::BinaryStream out(session.Pipe());
            out << static_cast<std::uint32_t>(COMQueryHighlighterDetail::InstanceMessages::HighlightQueryInDocument)
                << request;
            Tolvan::WriteOptionalUserPrefs(out, m_Modified ? &m_Prefs : nullptr);
            session.Pipe().EndMessage();
        }
        // Each sink takes its own reference besides the one in its holder. Both must outlive the
        // reader, which is why they are declared before it.
        DocumentStreamSink streamSink(stream.Get());
        ResponseOutputSink responseSink(response.Get());
        Tolvan::ResultHighlightQueryInDocumentReader reader(streamSink,
                                                            response.Get() != nullptr ? &responseSink : nullptr);
        Tolvan::ResultDefaultCommand envelope;
        try {
            reader.Receive(session.Pipe(), envelope);
        } catch (const Tolvan::ResultHighlightQueryInDocumentReader::OutputFailedException& failure) {
            // Both messages were read: the conversation still ends well.
            session.End();
            // Throws because of the last argument, so the envelope is not examined after an output
            // failure.
            ReportError(failure.What(), Platform::E_FAIL, 0, true);
        }
        std::u16string text;
        // An error reported by the instance is raised here, before the normal end of the session.
        if (envelope.GetError(text))
            ReportInstanceError(envelope);
        session.End();
        return Platform::S_OK;
    });
}

} // namespace KytoSearch
