/*
 * Presents pages shown by Qt WebEngine through COM browser interfaces, so that bands written for
 * that object model can be hosted above the page. A call on a document, selection or text range
 * goes to HostDocument::Request, which adds the frame path, and on to BrowserHostWindow::RunShim,
 * which runs script in the page and waits in a nested event loop for the JSON answer. The window
 * keeps one browser and one document object per frame path, made on first use; those objects test
 * their window pointer, since callers may hold them longer than the window lives. Page load
 * signals drop the cached text and are passed on as browser events. Bands are attached through a
 * HostBandSite and have to be closed before their rows are destroyed.
 */
#include "BrowserHost.h"

#include "HostPage.h"

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskConnectionPoints.h>

#include <Platform/Utf8.h>

#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>

#include <algorithm>
#include <cstdlib>

// The shim's resource lives in a static library: registered by hand.
static void InitHostResources()
{
    // The macro declares an external function, so it must be expanded outside any namespace; hence
    // this helper stands ahead of KytoBrowserHost. The window's constructor calls it before
    // opening the shim's resource path.
    Q_INIT_RESOURCE(host);
}

namespace KytoBrowserHost {

using namespace Platform;
using Pavex::TComPtr;

namespace {

HRESULT GiveString(const QString& text, BSTR* out)
{
    return Pavex::GiveBrowserString(text.toStdU16String(), out);
}

// A null BSTR counts as an empty string in COM, so it is no error here. The length comes from
// SysStringLen rather than from a terminator, which keeps embedded null characters.
QString ToQString(BSTR text)
{
    return text == nullptr ? QString() : QString::fromUtf16(text, static_cast<qsizetype>(SysStringLen(text)));
}

// Writes a frame path as the shim receives it: the top document is [], and the third child of the
// first frame is [0,2].
QJsonArray PathArray(const FramePath& path)
{
    QJsonArray array;
    for (int index : path)
        array.append(index);
    return array;
}

// The variant holds a reference of its own, which VariantClear gives back; HostBrowser::Fire does
// that for event arguments. A null pointer stays a VT_DISPATCH without a reference.
VARIANT Variant(IDispatch* dispatch)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = dispatch;
    if (dispatch != nullptr)
        dispatch->AddRef();
    return v;
}

// Allocates a BSTR that the variant owns until VariantClear. Empty text gives a BSTR of length
// zero, not a null pointer.
VARIANT Variant(const QString& text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    const std::u16string value = text.toStdU16String();
    v.bstrVal = SysAllocStringLen(value.data(), static_cast<std::uint32_t>(value.size()));
    return v;
}

// A literal 0, as FireNavigation passes for the flags, picks this overload: the exact integer
// match beats the null pointer conversion to IDispatch*.
VARIANT Variant(std::int32_t number)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = number;
    return v;
}

// VARIANT_TRUE is -1 and not 1, so the value is mapped, not cast.
VARIANT BoolVariant(bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}


// Raw pointers, not owned: the window's constructor adds itself and its destructor takes itself
// out.
std::vector<BrowserHostWindow*>& OpenWindows()
{
    static std::vector<BrowserHostWindow*> windows;
    return windows;
}

// Empty until SetNewWindowHook fills it. OpenWindow tests it first, because calling an empty
// std::function throws.
std::function<void(BrowserHostWindow&)>& NewWindowHook()
{
    static std::function<void(BrowserHostWindow&)> hook;
    return hook;
}

} // namespace

// Longest wait for one shim answer, read from the environment at each wait. "250" gives 250;
// "abc", "0" and "-5" fail the test for a positive number and give 5000.
int RequestTimeoutMs()
{
    if (const char* value = std::getenv("KYTO_BROWSER_HOST_TIMEOUT_MS")) {
        const int ms = std::atoi(value);
        if (ms > 0)
            return ms;
    }
    return 5000;
}

// ---- text ranges ------------------------------------------------------------------

class HostRange final : public Pavex::TCharacterRange<HostRange> {
public:
    // Start and end are offsets in UTF-16 units into the shared text, with the end excluded.
    // Clamp() runs in the body, when m_Text is already set, since Length() dereferences it.
    HostRange(HostDocument& document, std::shared_ptr<std::u16string> text, std::size_t start, std::size_t end)
        : TCharacterRange(start, end), m_Document(&document), m_Text(std::move(text))
    {
        Clamp();
    }

    // The HTML is asked of the live page by offsets, while get_text cuts from the text held here
    // and needs no request.
    HRESULT get_htmlText(BSTR* html) override
    {
        QJsonValue value;
        if (!m_Document->Request(QJsonObject{{"op", "html"}, {"start", Int(m_Start)}, {"end", Int(m_End)}}, value))
            return E_FAIL;
        return GiveString(value.toString(), html);
    }
    HRESULT get_text(BSTR* text) override
    {
        return Pavex::GiveBrowserString(std::u16string_view(*m_Text).substr(m_Start, m_End - m_Start), text);
    }
    // The copy shares the text instead of duplicating it. A later pasteHTML on either range swaps
    // only that range's own pointer, so the other keeps its text and offsets.
    HRESULT duplicate(IHTMLTxtRange** copy) override
    {
        return Pavex::GiveCounted(new HostRange(*m_Document, m_Text, m_Start, m_End), copy);
    }
    HRESULT scrollIntoView(VARIANT_BOOL) override
    {
        QJsonValue value;
        return m_Document->Request(QJsonObject{{"op", "scroll"}, {"start", Int(m_Start)}, {"end", Int(m_End)}}, value)
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT select() override
    {
        QJsonValue value;
        return m_Document->Request(QJsonObject{{"op", "select"}, {"start", Int(m_Start)}, {"end", Int(m_End)}}, value)
                   ? S_OK
                   : E_FAIL;
    }
    HRESULT pasteHTML(BSTR html) override
    {
        QJsonValue value;
        if (!m_Document->Request(QJsonObject{{"op", "paste"},
                                             {"start", Int(m_Start)},
                                             {"end", Int(m_End)},
                                             {"html", ToQString(html)}},
                                 value))
            return E_FAIL;
        const QJsonObject answer = value.toObject();
        // A missing or negative number becomes 0 here; cast directly, a negative one would wrap to
        // a huge size.
        const std::size_t added = static_cast<std::size_t>(std::max(0, answer.value("added").toInt()));
        const std::size_t length = static_cast<std::size_t>(std::max(0, answer.value("length").toInt()));
        // Pasting 4 characters over 4..7 of a 20 character text gives added 4 and length 21. As 21
        // differs from 20, the text is fetched again.
        if (length != m_Text->size() || added != m_End - m_Start) {
            // The visible text changed: read it again.
            std::shared_ptr<std::u16string> text;
            if (!m_Document->CurrentText(text))
                return E_FAIL;
            m_Text = std::move(text);
        }
        // The range collapses to the point just after the pasted text, capped at the text's end:
        // with start 4, added 4 and length 21, both ends become 8.
        m_Start = m_End = std::min(m_Start + added, m_Text->size());
        return S_OK;
    }
    // ---- For the character range ----
    std::size_t Length() const { return m_Text->size(); }
    std::u16string SearchText() const { return *m_Text; }

private:
    // The destructor is private, so a range cannot live on the stack or be deleted by its users.
    // The base is a friend because it has to destroy the object.
    friend class Pavex::TBrowserObject<HostRange, IHTMLTxtRange>;
    ~HostRange() = default;

    // QJsonValue has constructors for int, qint64, double and bool, so a std::size_t would be
    // ambiguous.
    static int Int(std::size_t value) { return static_cast<int>(value); }

    // A counted reference: the document object lasts as long as any range on it, even when the
    // window is gone and requests fail.
    TComPtr<HostDocument> m_Document;
    std::shared_ptr<std::u16string> m_Text;
};

// ---- the document's inner objects ---------------------------------------------------------

struct HostDocument::WindowObject final : Pavex::TBrowserObjectPart<IHTMLWindow2, IServiceProvider> {
    // Built on the document's IUnknown and owned by the document through a unique_ptr, as Body and
    // Selection are. The plain reference to the document therefore cannot outlive its target.
    explicit WindowObject(HostDocument& document) : TBrowserObjectPart(*document.Unknown()), m_Document(document) {}
    HRESULT get_parent(IHTMLWindow2** parent) override
    {
        if (parent == nullptr)
            return E_POINTER;
        *parent = nullptr;
        BrowserHostWindow* window = m_Document.Window();
        if (window == nullptr)
            return E_FAIL;
        if (m_Document.Path().empty()) {
            *parent = this; // the top window is its own parent
            AddRef();
            return S_OK;
        }
        // Dropping the last index gives the parent frame: {0,2} becomes {0}, and {0} becomes the
        // empty top path. DocumentFor makes that document if nobody has asked for it yet.
        FramePath up = m_Document.Path();
        up.pop_back();
        TComPtr<HostDocument> document = window->DocumentFor(up);
        return document->get_parentWindow(parent);
    }
    HRESULT get_document(IHTMLDocument2** document) override
    {
        return Pavex::GiveCounted(&m_Document, document);
    }
    // Leads from a page's window object to the browser of the same frame, not of the top page. The
    // out pointer is cleared first, so a refusal leaves null behind.
    HRESULT QueryService(REFGUID service, REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        BrowserHostWindow* window = m_Document.Window();
        if (service != SID_SWebBrowserApp || window == nullptr)
            return E_NOINTERFACE;
        return window->BrowserFor(m_Document.Path())->QueryInterface(iid, object);
    }

    HostDocument& m_Document;
};

struct HostDocument::Body final : Pavex::TBrowserObjectPart<IHTMLElement, IHTMLBodyElement> {
    explicit Body(HostDocument& document) : TBrowserObjectPart(*document.Unknown()), m_Document(document) {}
    HRESULT get_outerHTML(BSTR*) override { return E_NOTIMPL; }
    HRESULT createTextRange(IHTMLTxtRange** range) override
    {
        if (range == nullptr)
            return E_POINTER;
        *range = nullptr;
        std::shared_ptr<std::u16string> text;
        if (!m_Document.CurrentText(text))
            return E_FAIL;
        // Taken before the call, because text may already be moved from by the time another
        // argument of the same call is evaluated.
        const std::size_t length = text->size();
        // A body range starts out covering the whole text, 0 to its length.
        return Pavex::GiveCounted(new HostRange(m_Document, std::move(text), 0, length), range);
    }

    HostDocument& m_Document;
};

struct HostDocument::Selection final : Pavex::TBrowserObjectPart<IHTMLSelectionObject> {
    explicit Selection(HostDocument& document) : TBrowserObjectPart(*document.Unknown()), m_Document(document) {}
    HRESULT createRange(IDispatch** range) override
    {
        if (range == nullptr)
            return E_POINTER;
        *range = nullptr;
        QJsonValue selection;
        std::shared_ptr<std::u16string> text;
        // Two requests: first the selection's offsets, then the text they refer to. If either
        // fails there is no range, and offsets missing from the answer count as 0.
        if (!m_Document.Request(QJsonObject{{"op", "selection"}}, selection) || !m_Document.CurrentText(text))
            return E_FAIL;
        const QJsonObject answer = selection.toObject();
        return Pavex::GiveCounted(new HostRange(m_Document, std::move(text),
                                                static_cast<std::size_t>(std::max(0, answer.value("start").toInt())),
                                                static_cast<std::size_t>(std::max(0, answer.value("end").toInt()))),
                                  range);
    }
    HRESULT empty() override { return E_NOTIMPL; }
    // An answer without a type string is reported as "None"; only a failed request gives E_FAIL.
    HRESULT get_type(BSTR* type) override
    {
        QJsonValue selection;
        if (!m_Document.Request(QJsonObject{{"op", "selection"}}, selection))
            return E_FAIL;
        return GiveString(selection.toObject().value("type").toString(QStringLiteral("None")), type);
    }

    HostDocument& m_Document;
};


// ---- the document --------------------------------------------------------------------

HostDocument::HostDocument(BrowserHostWindow& window, FramePath path)
    : m_Window(&window), m_Path(std::move(path)), m_WindowObject(std::make_unique<WindowObject>(*this)),
      m_Body(std::make_unique<Body>(*this)), m_Selection(std::make_unique<Selection>(*this))
{
}

// Defaulted here, where WindowObject, Body and Selection are complete types, as their unique_ptr
// members need for deletion.
HostDocument::~HostDocument() = default;

// Single way from the document's objects to the page. The request is taken by value so that the
// frame path can be added without touching the caller's object. On false, value is left as it was.
bool HostDocument::Request(QJsonObject request, QJsonValue& value)
{
    BrowserHostWindow* window = m_Window.data();
    if (window == nullptr)
        return false;
    request.insert("path", PathArray(m_Path));
    return window->RunShim(request, value);
}

// Gives the frame's text and transfers it only when needed. With a text cached at version 7 the
// request says 7, and an answer without a text string means the cached one still holds. With
// nothing cached it says -1.
bool HostDocument::CurrentText(std::shared_ptr<std::u16string>& text)
{
    QJsonValue value;
    if (!Request(QJsonObject{{"op", "text"}, {"version", m_Text ? m_TextVersion : -1.0}}, value))
        return false;
    const QJsonObject answer = value.toObject();
    const QJsonValue fresh = answer.value("text");
    // The second test makes sure m_Text is set even when a first answer carries no string; the
    // text is then empty. Ranges dereference it without a check.
    if (fresh.isString() || !m_Text) {
        // A new string is made instead of overwriting the old one, because existing ranges share
        // that one and their offsets belong to it.
        m_Text = std::make_shared<std::u16string>(fresh.toString().toStdU16String());
        m_TextVersion = answer.value("version").toDouble(-1);
    }
    text = m_Text;
    return true;
}

// Run for each cached document when a load starts and again when it finishes. Ranges already
// handed out keep their own share of the old text.
void HostDocument::ForgetText()
{
    m_Text.reset();
    m_TextVersion = -1;
}

// Returns a readable description of the type, not a MIME string such as text/html.
HRESULT HostDocument::get_mimeType(BSTR* description)
{
    return GiveString(QStringLiteral("HTML Document"), description);
}

HRESULT HostDocument::get_body(IHTMLElement** body)
{
    if (body == nullptr)
        return E_POINTER;
    *body = nullptr;
    QJsonValue value;
    if (!Request(QJsonObject{{"op", "body"}}, value))
        return E_FAIL;
    // The same Body object is handed out each time; a page that reports no body passes on null
    // instead.
    return Pavex::GiveCounted(value.toBool() ? m_Body.get() : nullptr, body);
}

HRESULT HostDocument::get_domain(BSTR* domain)
{
    QJsonValue value;
    if (!Request(QJsonObject{{"op", "domain"}}, value))
        return E_FAIL;
    return GiveString(value.toString(), domain);
}

HRESULT HostDocument::get_selection(IHTMLSelectionObject** selection)
{
    return Pavex::GiveCounted(m_Selection.get(), selection);
}

HRESULT HostDocument::get_parentWindow(IHTMLWindow2** window)
{
    return Pavex::GiveCounted(m_WindowObject.get(), window);
}

// Lists the browsers of the direct child frames; the flags are ignored. Grandchildren are reached
// by calling this again on a child's document.
HRESULT HostDocument::EnumObjects(std::uint32_t, IEnumUnknown** objects)
{
    if (objects == nullptr)
        return E_POINTER;
    *objects = nullptr;
    BrowserHostWindow* window = m_Window.data();
    QJsonValue value;
    if (window == nullptr || !Request(QJsonObject{{"op", "frames"}}, value))
        return E_FAIL;
    std::vector<TComPtr<IWebBrowser2>> browsers;
    // Bounds a walk over frames whose number the page reports. A document 16 levels down lists no
    // children, at most 1024 are listed per level, and a count that is negative or not a number
    // yields none.
    if (m_Path.size() < 16)
        for (int i = 0; i < std::min(value.toInt(), 1024); ++i) {
            FramePath child = m_Path;
            child.push_back(i);
            browsers.emplace_back(window->BrowserFor(child).Get());
        }
    return Pavex::TBrowserEnumerator::Give(std::move(browsers), objects);
}

// ---- the browser ------------------------------------------------------------------------

HostBrowser::HostBrowser(BrowserHostWindow& window, FramePath path)
    : m_Window(&window), m_Path(std::move(path)),
      m_Events(std::make_unique<VorskCOM::ConnectionPoint>(*this, DIID_DWebBrowserEvents2))
{
}

HostBrowser::~HostBrowser() = default;

// DocumentFor returns a counted pointer, and Detach passes that reference to the caller, so no
// further AddRef is due. The cast by way of IHTMLDocument2 settles which base supplies the
// IDispatch.
HRESULT HostBrowser::get_Document(IDispatch** document)
{
    if (document == nullptr)
        return E_POINTER;
    *document = nullptr;
    BrowserHostWindow* window = m_Window.data();
    if (window == nullptr)
        return E_FAIL;
    *document = static_cast<IHTMLDocument2*>(window->DocumentFor(m_Path).Detach());
    return S_OK;
}

// Only the top browser navigates; a frame's browser answers E_NOTIMPL. The arguments after the
// flags are ignored.
HRESULT HostBrowser::Navigate(BSTR url, VARIANT* flags, VARIANT*, VARIANT*, VARIANT*)
{
    BrowserHostWindow* window = m_Window.data();
    if (window == nullptr || !m_Path.empty())
        return window == nullptr ? E_FAIL : E_NOTIMPL;
    const std::int32_t value = Pavex::NavigateFlags(flags);
    const QUrl address(ToQString(url));
    // An empty address is also invalid to QUrl, so a null or empty string ends here.
    if (!address.isValid())
        return E_INVALIDARG;
    // Tested as a bit, so it works together with other flags. The new window loads the address and
    // this one stays on its page.
    if ((value & navOpenInNewWindow) != 0)
        BrowserHostWindow::OpenWindow(address);
    else
        window->Load(address);
    return S_OK;
}

HRESULT HostBrowser::get_Visible(VARIANT_BOOL* visible)
{
    if (visible == nullptr)
        return E_POINTER;
    BrowserHostWindow* window = m_Window.data();
    *visible = window != nullptr && window->isVisible() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT HostBrowser::put_Visible(VARIANT_BOOL visible)
{
    if (BrowserHostWindow* window = m_Window.data())
        window->setVisible(visible != VARIANT_FALSE);
    return S_OK;
}

HRESULT HostBrowser::get_Busy(VARIANT_BOOL* busy)
{
    if (busy == nullptr)
        return E_POINTER;
    BrowserHostWindow* window = m_Window.data();
    *busy = window != nullptr && window->Loading() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// Frames have no state of their own: each browser of a window reports the loading flag of the
// whole window, as get_Busy does.
HRESULT HostBrowser::get_ReadyState(std::int32_t* state)
{
    if (state == nullptr)
        return E_POINTER;
    BrowserHostWindow* window = m_Window.data();
    *state = window == nullptr ? READYSTATE_UNINITIALIZED
                               : (window->Loading() ? READYSTATE_LOADING : READYSTATE_COMPLETE);
    return S_OK;
}

HRESULT HostBrowser::get_LocationURL(BSTR* url)
{
    BrowserHostWindow* window = m_Window.data();
    if (window == nullptr)
        return E_FAIL;
    // The view knows the top address without asking the page, so this works even when the shim
    // cannot answer. A frame's address needs a request.
    if (m_Path.empty())
        return GiveString(window->View().url().toString(), url);
    QJsonValue value;
    if (!window->DocumentFor(m_Path)->Request(QJsonObject{{"op", "location"}}, value))
        return E_FAIL;
    return GiveString(value.toString(), url);
}

HRESULT HostBrowser::Quit()
{
    BrowserHostWindow* window = m_Window.data();
    if (window == nullptr)
        return E_FAIL;
    // Closing is put off to the event loop, so the caller, which may be a band inside this window,
    // returns before the window closes and perhaps deletes itself. With the window as context, the
    // timer does nothing if the window goes first.
    QTimer::singleShot(0, window, &QWidget::close);
    return S_OK;
}

// Like Navigate, for the top browser only. The class must parse as a CLSID string, otherwise the
// call fails before any band is touched.
HRESULT HostBrowser::ShowBrowserBar(VARIANT* classId, VARIANT* show, VARIANT*)
{
    BrowserHostWindow* window = m_Window.data();
    if (window == nullptr || !m_Path.empty())
        return window == nullptr ? E_FAIL : E_NOTIMPL;
    std::u16string text;
    bool visible = true;
    if (const HRESULT result = Pavex::BrowserBarArguments(classId, show, text, visible); FAILED(result))
        return result;
    CLSID clsid{};
    if (FAILED(CLSIDFromString(text.c_str(), &clsid)))
        return E_INVALIDARG;
    return window->ShowBandOfClass(clsid, visible);
}

// The handle is the QWidget pointer itself, not a native window handle. The cast to QWidget* comes
// first so that code turning the number back into a QWidget* gets the right address. A window that
// is gone gives 0 with S_OK.
HRESULT HostBrowser::get_HWND(std::intptr_t* window)
{
    if (window == nullptr)
        return E_POINTER;
    *window = reinterpret_cast<std::intptr_t>(static_cast<QWidget*>(m_Window.data()));
    return S_OK;
}

HRESULT HostBrowser::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    return VorskCOM::EnumSingleConnectionPoint(*m_Events, points);
}

HRESULT HostBrowser::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    return VorskCOM::FindSingleConnectionPoint(*m_Events, DIID_DWebBrowserEvents2, iid, point);
}

HRESULT HostBrowser::QueryService(REFGUID service, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (service != SID_SWebBrowserApp)
        return E_NOINTERFACE;
    return QueryInterface(iid, object);
}

// Takes over the arguments: once the event has been fired, each variant is cleared, which frees
// its string or reference. Callers must not clear or reuse what they passed in.
void HostBrowser::Fire(DISPID id, std::vector<VARIANT> arguments)
{
    m_Events->Fire(id, arguments.empty() ? nullptr : arguments.data(), static_cast<std::uint32_t>(arguments.size()));
    for (VARIANT& argument : arguments)
        VariantClear(&argument);
}

// The list can hold empty slots, so its size is not the answer; only the filled ones count.
std::size_t HostBrowser::SinkCount() const
{
    std::size_t count = 0;
    for (const auto& sink : m_Events->Sinks())
        if (sink)
            ++count;
    return count;
}

// ---- the band site ----------------------------------------------------------------------------

HostBandSite::HostBandSite(BrowserHostWindow& window, QWidget& row) : m_Window(&window), m_Row(&row) {}

HostBandSite::~HostBandSite() = default;

HRESULT HostBandSite::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // IUnknown is answered through IOleWindow each time, because COM compares objects by that
    // pointer. The class has several interface bases, so a direct cast to IUnknown would be
    // ambiguous.
    if (iid == IID_IUnknown || iid == IID_IOleWindow)
        *object = static_cast<IOleWindow*>(this);
    else if (iid == IID_IInputObjectSite)
        *object = static_cast<IInputObjectSite*>(this);
    else if (iid == IID_IOleCommandTarget)
        *object = static_cast<IOleCommandTarget*>(this);
    else if (iid == IID_IServiceProvider)
        *object = static_cast<IServiceProvider*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t HostBandSite::AddRef()
{
    return ++m_References;
}

std::uint32_t HostBandSite::Release()
{
    // Kept in a local, since m_References no longer exists after the delete.
    const std::uint32_t count = --m_References;
    if (count == 0)
        delete this;
    return count;
}

// Gives the band's row as a QWidget pointer in HWND form, the same convention AddBand reads back.
// Once the row is gone the result is null with E_FAIL.
HRESULT HostBandSite::GetWindow(HWND* window)
{
    if (window == nullptr)
        return E_POINTER;
    *window = reinterpret_cast<HWND>(m_Row.data());
    return m_Row ? S_OK : E_FAIL;
}

HRESULT HostBandSite::ContextSensitiveHelp(std::int32_t)
{
    return E_NOTIMPL;
}

HRESULT HostBandSite::OnFocusChangeIS(IUnknown*, std::int32_t)
{
    ++m_FocusReports;
    return S_OK;
}

HRESULT HostBandSite::Exec(const GUID* group, std::uint32_t command, std::uint32_t, VARIANT*, VARIANT*)
{
    // The group is checked before the command, so an unknown group and an unknown command in the
    // known group give different errors.
    if (group == nullptr || *group != CGID_KytoBandSite)
        return OLECMDERR_E_UNKNOWNGROUP;
    if (command != BANDSITE_CMDID_OWN_ROW)
        return OLECMDERR_E_NOTSUPPORTED;
    BrowserHostWindow* window = m_Window.data();
    if (window == nullptr || !m_Row)
        return E_FAIL;
    return window->PutOnOwnRow(m_Row.data()) ? S_OK : E_FAIL;
}

// Gives the top browser of the window, so a band finds the browser it belongs to through its site.
HRESULT HostBandSite::QueryService(REFGUID service, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    BrowserHostWindow* window = m_Window.data();
    if (service != SID_SWebBrowserApp || window == nullptr)
        return E_NOINTERFACE;
    return window->Browser().QueryInterface(iid, object);
}

// ---- the window -----------------------------------------------------------------------------

BrowserHostWindow::BrowserHostWindow(QWidget* parent) : QMainWindow(parent)
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The band rows: lines stacked above the page, each line the rows of
    // its bands side by side.
    m_BandRows = new QWidget(central);
    m_BandLayout = new QVBoxLayout(m_BandRows);
    m_BandLayout->setContentsMargins(0, 0, 0, 0);
    m_BandLayout->setSpacing(1);
    m_View = new QWebEngineView(central);
    layout->addWidget(m_BandRows);
    // The stretch of 1 gives the page the height the band rows leave over.
    layout->addWidget(m_View, 1);
    setCentralWidget(central);
    resize(1024, 768);

    InitHostResources();
    // A page of the host's own, before anything loads: a file's document
    // reads no other file and sends nothing away (HostPage.h).
    QWebEnginePage* page = new HostPage(m_View);
    m_View->setPage(page);
    QFile shim(QStringLiteral(":/kytobrowserhost/HostShim.js"));
    // If the resource does not open, pages still load, but RunShim then finds no shim object and
    // requests fail.
    if (shim.open(QIODevice::ReadOnly)) {
        QWebEngineScript script;
        script.setName(QStringLiteral("kyto-shim"));
        script.setSourceCode(QString::fromUtf8(shim.readAll()));
        // The shim is in place before the page's own scripts run. The application world shares the
        // DOM with the page but not its script variables; RunShim must use the same world to find
        // the shim.
        script.setInjectionPoint(QWebEngineScript::DocumentCreation);
        script.setWorldId(QWebEngineScript::ApplicationWorld);
        // Only the main frame gets the shim, hence the frame path in each request.
        script.setRunsOnSubFrames(false);
        page->scripts().insert(script);
    }
    connect(page, &QWebEnginePage::loadStarted, this, [this] {
        for (auto& [path, document] : m_Documents)
            document->ForgetText();
        // State is set before the events fire, so a sink that asks get_Busy from its handler
        // already sees the load. A new load also revives requests after the render process had
        // ended.
        m_Loading = true;
        m_RenderAlive = true;
        FireNavigation(DISPID_BEFORENAVIGATE2, m_View->url());
        Browser().Fire(DISPID_DOWNLOADBEGIN);
    });
    // Qt reports progress from 0 to 100, so the maximum sent along is 100: a page at 40 percent
    // fires (40, 100).
    connect(page, &QWebEnginePage::loadProgress, this,
            [this](int progress) { Browser().Fire(DISPID_PROGRESSCHANGE, {Variant(progress), Variant(100)}); });
    connect(page, &QWebEnginePage::titleChanged, this,
            [this](const QString& title) { Browser().Fire(DISPID_TITLECHANGE, {Variant(title)}); });
    // Qt sends an empty address when the pointer leaves a link, which clears the status text.
    connect(page, &QWebEnginePage::linkHovered, this,
            [this](const QString& url) { Browser().Fire(DISPID_STATUSTEXTCHANGE, {Variant(url)}); });
    connect(page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // Text read while the page was still loading may be incomplete, so it is dropped a second
        // time.
        for (auto& [path, document] : m_Documents)
            document->ForgetText();
        // Cleared first, so that a sink asking for the ready state during DocumentComplete gets
        // READYSTATE_COMPLETE. The events fire for failed loads too; only loadDone carries the
        // outcome.
        m_Loading = false;
        FireNavigation(DISPID_NAVIGATECOMPLETE2, m_View->url());
        FireNavigation(DISPID_DOCUMENTCOMPLETE, m_View->url());
        Browser().Fire(DISPID_DOWNLOADCOMPLETE);
        emit loadDone(ok);
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus, int) {
                // From here RunShim refuses at once instead of waiting out its timeout, until
                // loadStarted sets the flag again.
                m_RenderAlive = false;
                m_Loading = false;
            });
    OpenWindows().push_back(this);
}

BrowserHostWindow::~BrowserHostWindow()
{
    // Bands are closed while the window and its rows still exist. After a closeEvent the list is
    // already empty and this does nothing.
    CloseBands();
    auto& windows = OpenWindows();
    windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
    m_Documents.clear();
    m_Browsers.clear();
}

// The caller does not own the result: the window deletes itself when closed. The hook runs before
// show and Load, so it can connect to the window ahead of the first load event.
BrowserHostWindow* BrowserHostWindow::OpenWindow(const QUrl& url, bool visible)
{
    auto* window = new BrowserHostWindow();
    window->setAttribute(Qt::WA_DeleteOnClose);
    if (NewWindowHook())
        NewWindowHook()(*window);
    if (visible)
        window->show();
    window->Load(url);
    return window;
}

// Returns a copy, so the list itself does not change under a caller who opens or closes windows
// while walking it.
std::vector<BrowserHostWindow*> BrowserHostWindow::Windows()
{
    return OpenWindows();
}

void BrowserHostWindow::SetNewWindowHook(std::function<void(BrowserHostWindow&)> hook)
{
    NewWindowHook() = std::move(hook);
}

void BrowserHostWindow::Load(const QUrl& url)
{
    // Set here as well as in loadStarted, because that signal may come later; get_Busy asked right
    // after Navigate already says true.
    m_Loading = true;
    m_View->load(url);
}

// One object per path, kept until the window is destroyed, so sinks stay connected from page to
// page. A path names a position in the frame tree, not a particular page.
TComPtr<HostBrowser> BrowserHostWindow::BrowserFor(const FramePath& path)
{
    TComPtr<HostBrowser>& browser = m_Browsers[path];
    if (!browser)
        browser = TComPtr<HostBrowser>(new HostBrowser(*this, path));
    return browser;
}

TComPtr<HostDocument> BrowserHostWindow::DocumentFor(const FramePath& path)
{
    TComPtr<HostDocument>& document = m_Documents[path];
    if (!document)
        document = TComPtr<HostDocument>(new HostDocument(*this, path));
    return document;
}

// Each call builds fresh variants, which Fire clears. BeforeNavigate2 takes seven arguments:
// browser, address, flags, frame name, post data (left VT_EMPTY), headers and cancel. The other
// navigation events take only the first two.
void BrowserHostWindow::FireNavigation(DISPID id, const QUrl& url)
{
    HostBrowser& browser = Browser();
    IDispatch* dispatch = static_cast<IWebBrowser2*>(&browser);
    if (id == DISPID_BEFORENAVIGATE2) {
        VARIANT empty;
        VariantInit(&empty);
        browser.Fire(id, {Variant(dispatch), Variant(url.toString()), Variant(0), Variant(QString()), empty,
                          Variant(QString()), BoolVariant(false)});
        return;
    }
    browser.Fire(id, {Variant(dispatch), Variant(url.toString())});
}

// Makes the asynchronous script call synchronous. It returns false without touching value if the
// window is closing, the render process is gone, the time runs out, or the shim is absent or does
// not answer ok.
bool BrowserHostWindow::RunShim(const QJsonObject& request, QJsonValue& value)
{
    if (!m_RenderAlive || m_Closing)
        return false;
    struct Answer {
        bool done = false;
        QString text;
        QPointer<QEventLoop> loop;
    };
    // Shared with the callback, which may run after a timeout, when this function has returned. It
    // then writes only to this object, and its loop pointer is null.
    auto answer = std::make_shared<Answer>();
    QEventLoop loop;
    answer->loop = &loop;
    // Compact JSON is also a script expression, so the request is pasted in as the argument:
    // run({"op":"text","path":[0],"version":7}). Quotes inside strings are escaped by the JSON
    // writer. Without a shim the result is null, which reads as empty text below.
    const QString code = QStringLiteral("window.__kytoShim ? window.__kytoShim.run(%1) : null")
                             .arg(QString::fromUtf8(QJsonDocument(request).toJson(QJsonDocument::Compact)));
    m_View->page()->runJavaScript(code, QWebEngineScript::ApplicationWorld, [answer](const QVariant& result) {
        answer->done = true;
        answer->text = result.toString();
        if (answer->loop)
            answer->loop->quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    // Ends the wait early if the render process dies, since no answer will come; done is still
    // false, so the request fails.
    connect(m_View->page(), &QWebEnginePage::renderProcessTerminated, &loop, &QEventLoop::quit);
    if (!answer->done) {
        timer.start(RequestTimeoutMs());
        // User input is held back until the loop ends, but timers, page signals and further
        // requests still run. Code that makes a request must expect such events in between.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    answer->loop = nullptr;
    if (!answer->done || answer->text.isEmpty())
        return false;
    // The answer is an object such as {"ok":true,"value":...}. Text that is not JSON parses to an
    // empty object, whose missing ok counts as false.
    const QJsonObject result = QJsonDocument::fromJson(answer->text.toUtf8()).object();
    if (!result.value("ok").toBool())
        return false;
    value = result.value("value");
    return true;
}

// Puts a band into a new row at the end of the last line, connects it to a site and shows it. The
// row has to exist first, because the band may ask the site for its window during SetSite.
bool BrowserHostWindow::AddBand(IUnknown* band)
{
    if (band == nullptr)
        return false;
    QWidget* line = m_BandLayout->count() > 0 ? m_BandLayout->itemAt(m_BandLayout->count() - 1)->widget() : nullptr;
    if (line == nullptr)
        line = NewBandLine(m_BandLayout->count());
    auto* row = new QWidget(line);
    row->setMinimumHeight(22);
    auto* rowLayout = new QVBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    static_cast<QHBoxLayout*>(line->layout())->addWidget(row, 1);
    row->show();
    TComPtr<HostBandSite> site(new HostBandSite(*this, *row));
    TComPtr<IObjectWithSite> withSite = Pavex::QueryFor<IObjectWithSite>(band, IID_IObjectWithSite);
    TComPtr<IDeskBand> deskBand = Pavex::QueryFor<IDeskBand>(band, IID_IDeskBand);
    if (!withSite || !deskBand || FAILED(withSite->SetSite(site->Unknown()))) {
        // The row goes first, which also takes it out of its line's layout; only then does
        // DropEmptyLines see a line made just for this band as empty.
        delete row;
        DropEmptyLines();
        return false;
    }
    DESKBANDINFO info{};
    // The mask tells the band which fields are wanted and must be set before the call. The rest
    // starts at zero, so sizes the band leaves alone count as 0.
    info.dwMask = DBIM_MINSIZE | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS;
    deskBand->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info);
    HWND handle = HWND_NONE;
    deskBand->GetWindow(&handle);
    if (QWidget* bandWindow = reinterpret_cast<QWidget*>(handle)) {
        // The band may have made its window a child of the row already, using the site's
        // GetWindow.
        if (bandWindow->parentWidget() != row)
            bandWindow->setParent(row);
        rowLayout->addWidget(bandWindow);
        // Replaces the provisional 22 by the larger of the two heights: a minimum of 24 and an
        // actual height of 30 give 30.
        row->setMinimumHeight(std::max(info.ptMinSize.y, info.ptActual.y));
    }
    deskBand->ShowDW(1);
    // The band is known to PutOnOwnRow and BandOfClass only from here on, so an own-row command
    // sent during SetSite or ShowDW above is refused.
    m_Bands.push_back(Band{TComPtr<IUnknown>(band), site, row});
    return true;
}

// Each line has a QHBoxLayout, which AddBand and PutOnOwnRow rely on when they cast without a
// check.
QWidget* BrowserHostWindow::NewBandLine(int index)
{
    auto* line = new QWidget(m_BandRows);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    m_BandLayout->insertWidget(index, line);
    line->show();
    return line;
}

void BrowserHostWindow::DropEmptyLines()
{
    // Runs backwards, because deleting a line removes its item from the layout and moves the later
    // ones down by one.
    for (int i = m_BandLayout->count() - 1; i >= 0; --i) {
        QWidget* line = m_BandLayout->itemAt(i)->widget();
        if (line != nullptr && line->layout() != nullptr && line->layout()->count() == 0)
            delete line;
    }
}

// Starts a new line at the given row and takes its right-hand neighbours along: with a line A, B,
// C and the row B, the line keeps A and a new one below it holds B, C.
bool BrowserHostWindow::PutOnOwnRow(QWidget* row)
{
    const auto found = std::find_if(m_Bands.begin(), m_Bands.end(), [&](const Band& band) { return band.row == row; });
    // The null test matters on its own: a band whose row has been destroyed would compare equal to
    // a null row.
    if (found == m_Bands.end() || row == nullptr)
        return false;
    QWidget* line = row->parentWidget();
    auto* layout = line != nullptr ? qobject_cast<QHBoxLayout*>(line->layout()) : nullptr;
    if (layout == nullptr)
        return false;
    const int at = layout->indexOf(row);
    if (at == 0)
        return true; // it starts its line already
    // The row and the rows after it on its line move to a new line below.
    QWidget* next = NewBandLine(m_BandLayout->indexOf(line) + 1);
    auto* nextLayout = static_cast<QHBoxLayout*>(next->layout());
    // The index stays the same, since each removal moves the next row into its place; the loop
    // ends when only the rows before it are left.
    while (layout->count() > at) {
        QWidget* moved = layout->itemAt(at)->widget();
        layout->removeWidget(moved);
        moved->setParent(next);
        nextLayout->addWidget(moved, 1);
        moved->show();
    }
    return true;
}

// Lines from top to bottom, rows from left to right. Rows hidden by ShowBandOfClass are still
// listed.
std::vector<std::vector<QWidget*>> BrowserHostWindow::BandLines() const
{
    std::vector<std::vector<QWidget*>> lines;
    for (int i = 0; i < m_BandLayout->count(); ++i) {
        QWidget* line = m_BandLayout->itemAt(i)->widget();
        if (line == nullptr || line->layout() == nullptr)
            continue;
        std::vector<QWidget*> rows;
        for (int j = 0; j < line->layout()->count(); ++j)
            if (QWidget* row = line->layout()->itemAt(j)->widget())
                rows.push_back(row);
        lines.push_back(rows);
    }
    return lines;
}

// Gives a borrowed pointer, without AddRef, valid while the band is in m_Bands. Bands that offer
// no IPersist are passed over, and the first match wins.
IUnknown* BrowserHostWindow::BandOfClass(const CLSID& clsid) const
{
    for (const Band& band : m_Bands) {
        TComPtr<IPersist> persist = Pavex::QueryFor<IPersist>(band.object.Get(), IID_IPersist);
        CLSID id{};
        if (persist && SUCCEEDED(persist->GetClassID(&id)) && id == clsid)
            return band.object.Get();
    }
    return nullptr;
}

// Hiding a band that is not there counts as success; showing one creates it and leaves the rest to
// AddBand, which takes its own reference. An existing band is only shown or hidden, so it keeps
// its state and its place.
HRESULT BrowserHostWindow::ShowBandOfClass(const CLSID& clsid, bool show)
{
    IUnknown* band = BandOfClass(clsid);
    if (band == nullptr) {
        if (!show)
            return S_OK;
        TComPtr<IUnknown> created;
        const HRESULT result = VorskCOM::CoCreateInstance(clsid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                          reinterpret_cast<void**>(created.Out()));
        if (FAILED(result))
            return result;
        return AddBand(created.Get()) ? S_OK : E_FAIL;
    }
    TComPtr<IDeskBand> deskBand = Pavex::QueryFor<IDeskBand>(band, IID_IDeskBand);
    if (!deskBand)
        return E_FAIL;
    // The row is switched along with the band, otherwise a hidden band would leave an empty gap in
    // its line.
    for (Band& hosted : m_Bands)
        if (hosted.object.Get() == band && hosted.row)
            hosted.row->setVisible(show);
    return deskBand->ShowDW(show ? 1 : 0);
}

// Band pointers are borrowed, and a row pointer is null if the row has been destroyed.
std::vector<std::pair<IUnknown*, QWidget*>> BrowserHostWindow::Bands() const
{
    std::vector<std::pair<IUnknown*, QWidget*>> bands;
    for (const Band& band : m_Bands)
        bands.emplace_back(band.object.Get(), band.row.data());
    return bands;
}

// The order counts: the band is told to close while it still has its site, then lets go of the
// site, and its reference is dropped last. A second call finds an empty list.
void BrowserHostWindow::CloseBands()
{
    for (Band& band : m_Bands) {
        TComPtr<IDeskBand> deskBand = Pavex::QueryFor<IDeskBand>(band.object.Get(), IID_IDeskBand);
        TComPtr<IObjectWithSite> withSite = Pavex::QueryFor<IObjectWithSite>(band.object.Get(), IID_IObjectWithSite);
        if (deskBand)
            deskBand->CloseDW(0);
        if (withSite)
            withSite->SetSite(nullptr);
        // The band's window goes with the band, not with its row.
        HWND handle = HWND_NONE;
        if (deskBand && SUCCEEDED(deskBand->GetWindow(&handle)))
            if (QWidget* window = reinterpret_cast<QWidget*>(handle))
                window->setParent(nullptr);
    }
    m_Bands.clear();
}

void BrowserHostWindow::closeEvent(QCloseEvent* event)
{
    // Set before the bands close, so a request made by a band on its way out fails at once instead
    // of starting a nested event loop in a closing window.
    m_Closing = true;
    CloseBands();
    QMainWindow::closeEvent(event);
}

} // namespace KytoBrowserHost
