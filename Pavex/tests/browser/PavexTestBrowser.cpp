#include <PavexTestBrowser/PavexTestBrowser.h>

#include <VorskCOMHelper/VorskConnectionPoints.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskParser/VorskHtmlStreamParser.h>
#include <VorskParser/VorskSGMLDecoder.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <fstream>
#include <sstream>

namespace PavexTestBrowser {

using namespace Platform;
using Pavex::TComPtr;

namespace {

HRESULT GiveString(const std::u16string& text, BSTR* out)
{
    if (out == nullptr)
        return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
    return S_OK;
}

std::u16string Lower(std::u16string text)
{
    for (char16_t& c : text)
        if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
            c = static_cast<char16_t>(c + 32);
    return text;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string Folder(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A frame's file beside the page: relative names without "..", no address.
bool FrameFile(const std::string& folder, const std::string& source, std::string& path)
{
    if (folder.empty() || source.empty() || source[0] == '/' || source.find("://") != std::string::npos ||
        source.find(':') != std::string::npos)
        return false;
    std::string name = source.substr(0, source.find_first_of("?#"));
    std::istringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
        if (part == "..")
            return false;
    path = folder + "/" + name;
    return !name.empty();
}

std::u16string HostOf(const std::string& url)
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string::npos || url.compare(0, scheme, "file") == 0)
        return u"";
    std::size_t start = scheme + 3;
    std::size_t end = url.find_first_of("/?#", start);
    std::string host = url.substr(start, end == std::string::npos ? std::string::npos : end - start);
    const std::size_t at = host.rfind('@');
    if (at != std::string::npos)
        host = host.substr(at + 1);
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']') == std::string::npos)
        host = host.substr(0, colon);
    return WidenUtf8(host);
}

// The dispatch slots, which no caller of the stand-in uses.
#define STAND_IN_DISPATCH_STUBS                                                                                        \
    HRESULT GetTypeInfoCount(std::uint32_t* count) override                                                            \
    {                                                                                                                  \
        if (count != nullptr)                                                                                          \
            *count = 0;                                                                                                \
        return S_OK;                                                                                                   \
    }                                                                                                                  \
    HRESULT GetTypeInfo(std::uint32_t, LCID, ITypeInfo**) override { return E_NOTIMPL; }                               \
    HRESULT GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*) override { return E_NOTIMPL; }              \
    HRESULT Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*) override    \
    {                                                                                                                  \
        return E_NOTIMPL;                                                                                              \
    }

} // namespace

// ---- nodes ---------------------------------------------------------------------

struct TestDocument::Node {
    enum Kind { TAG, TEXT, RAW } kind = TEXT;
    std::u16string raw;  // tags and raw nodes as written
    std::u16string name; // lower-case tag name
    bool endTag = false;
    bool visible = false; // text nodes: part of the visible text
    std::u16string text;  // text nodes: one unit per piece
    std::vector<std::u16string> pieces;

    std::u16string Source() const
    {
        if (kind != TEXT)
            return raw;
        std::u16string source;
        for (const std::u16string& piece : pieces)
            source += piece;
        return source;
    }
};

namespace {

// The text of a text element cut into one piece of source per unit, the
// character references decoded.
void DecodeText(const std::u16string& source, TestDocument::Node& node)
{
    std::size_t i = 0;
    while (i < source.size()) {
        if (source[i] == u'&') {
            std::size_t end = i + 1;
            if (end < source.size() && source[end] == u'#') {
                ++end;
                const bool hex = end < source.size() && (source[end] == u'x' || source[end] == u'X');
                if (hex)
                    ++end;
                while (end < source.size() &&
                       ((source[end] >= u'0' && source[end] <= u'9') ||
                        (hex && ((source[end] >= u'a' && source[end] <= u'f') ||
                                 (source[end] >= u'A' && source[end] <= u'F')))))
                    ++end;
            } else {
                while (end < source.size() && ((source[end] >= u'a' && source[end] <= u'z') ||
                                               (source[end] >= u'A' && source[end] <= u'Z')))
                    ++end;
            }
            if (end < source.size() && source[end] == u';')
                ++end;
            if (end > i + 1) {
                const std::u16string reference = source.substr(i, end - i);
                std::u16string decoded;
                VorskParser::DecodeSGMLText(Vorsk::CHARSET_UTF8, NarrowToUtf8(reference), decoded);
                if (decoded != reference && !decoded.empty() && decoded.size() <= 2) {
                    node.text += decoded;
                    node.pieces.push_back(reference);
                    if (decoded.size() == 2)
                        node.pieces.emplace_back();
                    i = end;
                    continue;
                }
            }
        }
        node.text += source[i];
        node.pieces.emplace_back(1, source[i]);
        ++i;
    }
}

// The nodes of markup; `context` tells which open elements hide text, and
// is updated by the tags met.
struct ParseContext {
    int hidden = 0; // open head, title
    bool frameSet = false;
    bool body = false;
    std::vector<std::pair<std::u16string, std::string>> frames; // tag, source
};

std::vector<TestDocument::Node> Tokenize(const std::u16string& html, ParseContext& context)
{
    std::vector<TestDocument::Node> nodes;
    std::string bytes(html.size() * 2, '\0');
    for (std::size_t i = 0; i < html.size(); ++i) {
        bytes[2 * i] = static_cast<char>(html[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(html[i] >> 8);
    }
    Vorsk::ByteStreamBuf stream(bytes);
    VorskParser::HtmlStreamParserT<char16_t> parser(Vorsk::CHARSET_UCS2LE, stream);
    std::u16string text;
    unsigned start = 0;
    unsigned end = 0;
    while (!parser.EndOfFile()) {
        const VorskParser::ElementType type = parser.GetNext(start, end, text);
        if (start == end && text.empty())
            break;
        TestDocument::Node node;
        if (type == VorskParser::ElementText) {
            node.kind = TestDocument::Node::TEXT;
            node.visible = context.hidden == 0 && !context.frameSet;
            DecodeText(text, node);
            if (!nodes.empty() && nodes.back().kind == TestDocument::Node::TEXT && nodes.back().visible == node.visible) {
                nodes.back().text += node.text;
                nodes.back().pieces.insert(nodes.back().pieces.end(), node.pieces.begin(), node.pieces.end());
                continue;
            }
        } else if (type == VorskParser::ElementTag) {
            node.kind = TestDocument::Node::TAG;
            node.raw = text;
            std::u16string attributes;
            bool emptyTag = false;
            parser.ParseTag(text, node.name, attributes, node.endTag, emptyTag);
            const bool hides = node.name == u"head" || node.name == u"title";
            if (hides)
                context.hidden = std::max(0, context.hidden + (node.endTag ? -1 : 1));
            if (node.name == u"body" && !node.endTag)
                context.body = true;
            if (node.name == u"frameset" && !node.endTag)
                context.frameSet = true;
            if ((node.name == u"frame" || node.name == u"iframe") && !node.endTag) {
                VorskParser::HtmlStreamParserBaseT<char16_t>::AttributeMap values;
                parser.ParseAttributes(attributes, values);
                const auto source = values.find(u"src");
                if (source != values.end()) {
                    std::u16string decoded;
                    VorskParser::DecodeSGMLText(Vorsk::CHARSET_UTF8, NarrowToUtf8(source->second), decoded);
                    context.frames.emplace_back(node.name, NarrowToUtf8(decoded));
                }
            }
        } else {
            node.kind = TestDocument::Node::RAW;
            node.raw = text;
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace

// ---- inner objects -----------------------------------------------------------------

class TestRange final : public IHTMLTxtRange {
public:
    TestRange(TestBrowser& browser, TestDocument& document, std::size_t start, std::size_t end)
        : m_Browser(&browser), m_Document(document), m_Start(start), m_End(end)
    {
    }

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLTxtRange) {
            *object = static_cast<IHTMLTxtRange*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete this;
        return count;
    }
    STAND_IN_DISPATCH_STUBS

    HRESULT get_htmlText(BSTR* html) override
    {
        Clamp();
        return GiveString(m_Document.HtmlOf(m_Start, m_End), html);
    }
    HRESULT get_text(BSTR* text) override
    {
        Clamp();
        return GiveString(m_Document.TextOf(m_Start, m_End), text);
    }
    HRESULT duplicate(IHTMLTxtRange** copy) override
    {
        if (copy == nullptr)
            return E_POINTER;
        *copy = new TestRange(*m_Browser.Get(), m_Document, m_Start, m_End);
        (*copy)->AddRef();
        return S_OK;
    }
    HRESULT scrollIntoView(VARIANT_BOOL) override
    {
        m_Document.scrolls.push_back({m_Start, m_End});
        return S_OK;
    }
    HRESULT collapse(VARIANT_BOOL start) override
    {
        if (start != VARIANT_FALSE)
            m_End = m_Start;
        else
            m_Start = m_End;
        return S_OK;
    }
    HRESULT move(BSTR unit, std::int32_t count, std::int32_t* moved) override
    {
        if (!Characters(unit))
            return E_INVALIDARG;
        m_End = m_Start;
        const std::size_t target = Moved(m_Start, count);
        if (moved != nullptr)
            *moved = static_cast<std::int32_t>(target) - static_cast<std::int32_t>(m_Start);
        m_Start = m_End = target;
        return S_OK;
    }
    HRESULT moveStart(BSTR unit, std::int32_t count, std::int32_t* moved) override
    {
        if (!Characters(unit))
            return E_INVALIDARG;
        const std::size_t target = Moved(m_Start, count);
        if (moved != nullptr)
            *moved = static_cast<std::int32_t>(target) - static_cast<std::int32_t>(m_Start);
        m_Start = target;
        if (m_Start > m_End)
            m_End = m_Start;
        return S_OK;
    }
    HRESULT moveEnd(BSTR unit, std::int32_t count, std::int32_t* moved) override
    {
        if (!Characters(unit))
            return E_INVALIDARG;
        const std::size_t target = Moved(m_End, count);
        if (moved != nullptr)
            *moved = static_cast<std::int32_t>(target) - static_cast<std::int32_t>(m_End);
        m_End = target;
        if (m_End < m_Start)
            m_Start = m_End;
        return S_OK;
    }
    HRESULT select() override
    {
        m_Document.Select(m_Start, m_End);
        return S_OK;
    }
    HRESULT pasteHTML(BSTR html) override
    {
        Clamp();
        const std::u16string markup(html != nullptr ? html : u"", html != nullptr ? SysStringLen(html) : 0);
        const std::size_t added = m_Document.Paste(m_Start, m_End, markup);
        m_Start = m_End = m_Start + added;
        return S_OK;
    }
    HRESULT compareEndPoints(BSTR how, IHTMLTxtRange* other, std::int32_t* result) override
    {
        if (how == nullptr || other == nullptr || result == nullptr)
            return E_INVALIDARG;
        auto* range = dynamic_cast<TestRange*>(other);
        if (range == nullptr)
            return E_INVALIDARG;
        const std::u16string text(how, SysStringLen(how));
        std::size_t mine = 0;
        std::size_t theirs = 0;
        if (text == u"StartToStart") {
            mine = m_Start;
            theirs = range->m_Start;
        } else if (text == u"StartToEnd") {
            mine = m_Start;
            theirs = range->m_End;
        } else if (text == u"EndToStart") {
            mine = m_End;
            theirs = range->m_Start;
        } else if (text == u"EndToEnd") {
            mine = m_End;
            theirs = range->m_End;
        } else {
            return E_INVALIDARG;
        }
        *result = mine < theirs ? -1 : (mine > theirs ? 1 : 0);
        return S_OK;
    }
    HRESULT findText(BSTR text, std::int32_t count, std::int32_t flags, VARIANT_BOOL* success) override
    {
        if (success == nullptr)
            return E_POINTER;
        *success = VARIANT_FALSE;
        Clamp();
        const std::u16string needle(text != nullptr ? text : u"", text != nullptr ? SysStringLen(text) : 0);
        if (needle.empty())
            return S_OK;
        const bool matchCase = (flags & FINDTEXT_MATCHCASE) != 0;
        const std::u16string all = m_Document.TextOf(0, m_Document.Length());
        const std::u16string haystack = matchCase ? all : Lower(all);
        const std::u16string key = matchCase ? needle : Lower(needle);
        std::size_t found = std::u16string::npos;
        if (count >= 0) {
            const std::size_t limit = std::min<std::size_t>(haystack.size(), m_Start + static_cast<std::size_t>(count));
            found = haystack.find(key, m_Start);
            if (found != std::u16string::npos && found + key.size() > limit)
                found = std::u16string::npos;
        } else {
            const std::size_t lower = m_End > static_cast<std::size_t>(-static_cast<std::int64_t>(count))
                                          ? m_End - static_cast<std::size_t>(-static_cast<std::int64_t>(count))
                                          : 0;
            if (m_End >= key.size()) {
                found = haystack.rfind(key, m_End - key.size());
                if (found != std::u16string::npos && found < lower)
                    found = std::u16string::npos;
            }
        }
        if (found == std::u16string::npos)
            return S_OK;
        m_Start = found;
        m_End = found + key.size();
        *success = VARIANT_TRUE;
        return S_OK;
    }

    std::size_t Start() const { return m_Start; }
    std::size_t End() const { return m_End; }

private:
    ~TestRange() = default;

    static bool Characters(BSTR unit)
    {
        return unit != nullptr && Lower(std::u16string(unit, SysStringLen(unit))) == u"character";
    }
    std::size_t Moved(std::size_t from, std::int32_t count)
    {
        const std::int64_t target = static_cast<std::int64_t>(from) + count;
        const std::int64_t length = static_cast<std::int64_t>(m_Document.Length());
        return static_cast<std::size_t>(std::clamp<std::int64_t>(target, 0, length));
    }
    void Clamp()
    {
        const std::size_t length = m_Document.Length();
        m_End = std::min(m_End, length);
        m_Start = std::min(m_Start, m_End);
    }

    std::uint32_t m_References = 0;
    TComPtr<TestBrowser> m_Browser;
    TestDocument& m_Document;
    std::size_t m_Start;
    std::size_t m_End;
};

struct TestDocument::Window final : IHTMLWindow2, IServiceProvider {
    explicit Window(TestDocument& document) : m_Document(document) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLWindow2)
            *object = static_cast<IHTMLWindow2*>(this);
        else if (iid == IID_IServiceProvider)
            *object = static_cast<IServiceProvider*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return m_Document.AddRef(); }
    std::uint32_t Release() override { return m_Document.Release(); }
    STAND_IN_DISPATCH_STUBS

    HRESULT get_parent(IHTMLWindow2** parent) override
    {
        if (parent == nullptr)
            return E_POINTER;
        // A frame's parent is its frame set's window; a top window its own.
        Window* window = m_Document.m_Parent != nullptr ? m_Document.m_Parent->m_Window.get() : this;
        *parent = window;
        window->AddRef();
        return S_OK;
    }
    HRESULT get_document(IHTMLDocument2** document) override
    {
        if (document == nullptr)
            return E_POINTER;
        *document = &m_Document;
        m_Document.AddRef();
        return S_OK;
    }
    HRESULT QueryService(REFGUID service, REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (service != SID_SWebBrowserApp)
            return E_NOINTERFACE;
        return m_Document.m_Browser->QueryInterface(iid, object);
    }

    TestDocument& m_Document;
};

struct TestDocument::Body final : IHTMLElement, IHTMLBodyElement {
    explicit Body(TestDocument& document) : m_Document(document) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLElement)
            *object = static_cast<IHTMLElement*>(this);
        else if (iid == IID_IHTMLBodyElement)
            *object = static_cast<IHTMLBodyElement*>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return m_Document.AddRef(); }
    std::uint32_t Release() override { return m_Document.Release(); }
    STAND_IN_DISPATCH_STUBS

    HRESULT get_outerHTML(BSTR* html) override { return GiveString(m_Document.Html(), html); }
    HRESULT createTextRange(IHTMLTxtRange** range) override
    {
        if (range == nullptr)
            return E_POINTER;
        *range = new TestRange(*m_Document.m_Browser, m_Document, 0, m_Document.Length());
        (*range)->AddRef();
        return S_OK;
    }

    TestDocument& m_Document;
};

struct TestDocument::Selection final : IHTMLSelectionObject {
    explicit Selection(TestDocument& document) : m_Document(document) {}

    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLSelectionObject) {
            *object = static_cast<IHTMLSelectionObject*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return m_Document.AddRef(); }
    std::uint32_t Release() override { return m_Document.Release(); }
    STAND_IN_DISPATCH_STUBS

    HRESULT createRange(IDispatch** range) override
    {
        if (range == nullptr)
            return E_POINTER;
        auto* created =
            new TestRange(*m_Document.m_Browser, m_Document, m_Document.m_SelectionStart, m_Document.m_SelectionEnd);
        created->AddRef();
        *range = created;
        return S_OK;
    }
    HRESULT empty() override
    {
        m_Document.m_SelectionStart = m_Document.m_SelectionEnd = 0;
        return S_OK;
    }
    HRESULT get_type(BSTR* type) override
    {
        return GiveString(m_Document.m_SelectionEnd > m_Document.m_SelectionStart ? u"Text" : u"None", type);
    }

    TestDocument& m_Document;
};

namespace {

class FrameEnumerator final : public IEnumUnknown {
public:
    explicit FrameEnumerator(std::vector<TComPtr<TestBrowser>> frames) : m_Frames(std::move(frames)) {}
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IEnumUnknown) {
            *object = static_cast<IEnumUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete this;
        return count;
    }
    HRESULT Next(std::uint32_t count, IUnknown** objects, std::uint32_t* fetched) override
    {
        std::uint32_t given = 0;
        while (given < count && m_Next < m_Frames.size()) {
            IUnknown* frame = static_cast<IWebBrowser2*>(m_Frames[m_Next++].Get());
            frame->AddRef();
            objects[given++] = frame;
        }
        if (fetched != nullptr)
            *fetched = given;
        return given == count ? S_OK : S_FALSE;
    }

private:
    ~FrameEnumerator() = default;
    std::vector<TComPtr<TestBrowser>> m_Frames;
    std::size_t m_Next = 0;
    std::uint32_t m_References = 0;
};

} // namespace

// ---- the document ---------------------------------------------------------------------

TestDocument::TestDocument(TestBrowser& browser, TestDocument* parent)
    : m_Browser(&browser), m_Parent(parent), m_Window(std::make_unique<Window>(*this)),
      m_Body(std::make_unique<Body>(*this)), m_Selection(std::make_unique<Selection>(*this))
{
}

TestDocument::~TestDocument() = default;

void TestDocument::Load(const std::string& html, const std::string& folder, const std::string& url, int depth)
{
    m_Url = url;
    ParseContext context;
    m_Nodes = Tokenize(WidenUtf8(html), context);
    m_FrameSet = context.frameSet;
    m_HasBody = !context.frameSet;
    m_Dirty = true;
    if (depth >= TestBrowser::MAX_FRAME_DEPTH)
        return;
    for (const auto& [tag, source] : context.frames) {
        std::string path;
        if (!FrameFile(folder, source, path))
            continue;
        TComPtr<TestBrowser> frame(new TestBrowser());
        frame->m_Document = new TestDocument(*frame, this);
        frame->locationURL = WidenUtf8("file://" + path);
        frame->m_Document->Load(ReadFile(path), Folder(path), "file://" + path, depth + 1);
        m_Frames.push_back(frame);
    }
}

void TestDocument::Rebuild()
{
    if (!m_Dirty)
        return;
    m_Chars.clear();
    for (std::size_t n = 0; n < m_Nodes.size(); ++n)
        if (m_Nodes[n].kind == Node::TEXT && m_Nodes[n].visible)
            for (std::size_t p = 0; p < m_Nodes[n].text.size(); ++p)
                m_Chars.emplace_back(n, p);
    m_Dirty = false;
}

std::size_t TestDocument::Length()
{
    Rebuild();
    return m_Chars.size();
}

std::u16string TestDocument::Text()
{
    return TextOf(0, Length());
}

std::u16string TestDocument::TextOf(std::size_t start, std::size_t end)
{
    Rebuild();
    std::u16string text;
    for (std::size_t i = start; i < end && i < m_Chars.size(); ++i)
        text += m_Nodes[m_Chars[i].first].text[m_Chars[i].second];
    return text;
}

std::u16string TestDocument::HtmlOf(std::size_t start, std::size_t end)
{
    Rebuild();
    end = std::min(end, m_Chars.size());
    if (start >= end)
        return u"";
    const auto [firstNode, firstPiece] = m_Chars[start];
    const auto [lastNode, lastPiece] = m_Chars[end - 1];
    std::u16string html;
    for (std::size_t n = firstNode; n <= lastNode; ++n) {
        const Node& node = m_Nodes[n];
        if (node.kind != Node::TEXT) {
            html += node.raw;
            continue;
        }
        const std::size_t from = n == firstNode ? firstPiece : 0;
        const std::size_t to = n == lastNode ? lastPiece + 1 : node.pieces.size();
        for (std::size_t p = from; p < to; ++p)
            html += node.pieces[p];
    }
    return html;
}

std::u16string TestDocument::Html() const
{
    std::u16string html;
    for (const Node& node : m_Nodes)
        html += node.Source();
    return html;
}

std::size_t TestDocument::Paste(std::size_t start, std::size_t end, const std::u16string& html)
{
    Rebuild();
    end = std::min(end, m_Chars.size());
    start = std::min(start, end);
    // Where the fragment goes: the node index, after cutting text nodes.
    auto split = [this](std::size_t node, std::size_t piece) {
        Node& original = m_Nodes[node];
        Node tail = original;
        tail.text = original.text.substr(piece);
        tail.pieces.assign(original.pieces.begin() + static_cast<std::ptrdiff_t>(piece), original.pieces.end());
        original.text.resize(piece);
        original.pieces.resize(piece);
        m_Nodes.insert(m_Nodes.begin() + static_cast<std::ptrdiff_t>(node) + 1, std::move(tail));
    };
    std::size_t insertAt = 0;
    if (start == end) {
        if (start < m_Chars.size()) {
            split(m_Chars[start].first, m_Chars[start].second);
            insertAt = m_Chars[start].first + 1;
        } else if (!m_Chars.empty()) {
            insertAt = m_Chars.back().first + 1;
        } else {
            insertAt = m_Nodes.size();
        }
    } else {
        const auto [lastNode, lastPiece] = m_Chars[end - 1];
        split(lastNode, lastPiece + 1);
        const auto [firstNode, firstPiece] = m_Chars[start];
        split(firstNode, firstPiece);
        // Nodes firstNode+1 .. lastNode+1 (shifted by the first split) are the
        // range's content.
        const std::size_t from = firstNode + 1;
        const std::size_t to = lastNode + 2;
        m_Nodes.erase(m_Nodes.begin() + static_cast<std::ptrdiff_t>(from), m_Nodes.begin() + static_cast<std::ptrdiff_t>(to));
        insertAt = from;
    }
    ParseContext context;
    std::vector<Node> fragment = Tokenize(html, context);
    std::size_t added = 0;
    for (Node& node : fragment)
        if (node.kind == Node::TEXT) {
            node.visible = true;
            added += node.text.size();
        }
    m_Nodes.insert(m_Nodes.begin() + static_cast<std::ptrdiff_t>(insertAt), fragment.begin(), fragment.end());
    // Empty text nodes left by the cuts.
    m_Nodes.erase(std::remove_if(m_Nodes.begin(), m_Nodes.end(),
                                 [](const Node& node) { return node.kind == Node::TEXT && node.pieces.empty(); }),
                  m_Nodes.end());
    m_Dirty = true;
    return added;
}

void TestDocument::Select(std::size_t start, std::size_t end)
{
    m_SelectionStart = start;
    m_SelectionEnd = end;
}

std::vector<TestBrowser*> TestDocument::Frames() const
{
    std::vector<TestBrowser*> frames;
    for (const TComPtr<TestBrowser>& frame : m_Frames)
        frames.push_back(frame.Get());
    return frames;
}

HRESULT TestDocument::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IHTMLDocument2)
        *object = static_cast<IHTMLDocument2*>(this);
    else if (iid == IID_IOleContainer)
        *object = static_cast<IOleContainer*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t TestDocument::AddRef()
{
    return m_Browser->AddRef();
}

std::uint32_t TestDocument::Release()
{
    return m_Browser->Release();
}

HRESULT TestDocument::GetTypeInfoCount(std::uint32_t* count)
{
    if (count != nullptr)
        *count = 0;
    return S_OK;
}

HRESULT TestDocument::GetTypeInfo(std::uint32_t, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

HRESULT TestDocument::GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT TestDocument::Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*)
{
    return E_NOTIMPL;
}

HRESULT TestDocument::get_mimeType(BSTR* description)
{
    return GiveString(u"HTML Document", description);
}

HRESULT TestDocument::get_body(IHTMLElement** body)
{
    if (body == nullptr)
        return E_POINTER;
    *body = nullptr;
    if (!m_HasBody)
        return S_OK;
    *body = m_Body.get();
    AddRef();
    return S_OK;
}

HRESULT TestDocument::get_domain(BSTR* domain)
{
    return GiveString(HostOf(m_Url), domain);
}

HRESULT TestDocument::get_selection(IHTMLSelectionObject** selection)
{
    if (selection == nullptr)
        return E_POINTER;
    *selection = m_Selection.get();
    AddRef();
    return S_OK;
}

HRESULT TestDocument::get_parentWindow(IHTMLWindow2** window)
{
    if (window == nullptr)
        return E_POINTER;
    if (parentWindowOverride != nullptr) {
        *window = parentWindowOverride;
        parentWindowOverride->AddRef();
        return S_OK;
    }
    *window = m_Window.get();
    AddRef();
    return S_OK;
}

HRESULT TestDocument::EnumObjects(std::uint32_t, IEnumUnknown** objects)
{
    if (objects == nullptr)
        return E_POINTER;
    *objects = new FrameEnumerator(m_Frames);
    (*objects)->AddRef();
    return S_OK;
}

// ---- the browser ----------------------------------------------------------------------------

struct TestBrowser::Events {
    explicit Events(TestBrowser& browser) : point(browser, DIID_DWebBrowserEvents2) {}
    VorskCOM::ConnectionPoint point;
};

TestBrowser::TestBrowser() : m_Events(std::make_unique<Events>(*this)) {}

TestBrowser::~TestBrowser()
{
    delete m_Document;
}

TComPtr<TestBrowser> TestBrowser::OpenFile(const std::string& path)
{
    TComPtr<TestBrowser> browser(new TestBrowser());
    browser->m_Document = new TestDocument(*browser, nullptr);
    browser->locationURL = WidenUtf8("file://" + path);
    browser->m_Document->Load(ReadFile(path), Folder(path), "file://" + path, 0);
    return browser;
}

TComPtr<TestBrowser> TestBrowser::OpenHtml(const std::string& html, const std::string& folder, const std::string& url)
{
    TComPtr<TestBrowser> browser(new TestBrowser());
    browser->m_Document = new TestDocument(*browser, nullptr);
    browser->locationURL = WidenUtf8(url);
    browser->m_Document->Load(html, folder, url, 0);
    return browser;
}

HRESULT TestBrowser::QueryInterface(REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IWebBrowser2 || iid == IID_IWebBrowserApp)
        *object = static_cast<IWebBrowser2*>(this);
    else if (iid == IID_IConnectionPointContainer)
        *object = static_cast<IConnectionPointContainer*>(this);
    else if (iid == IID_IServiceProvider)
        *object = static_cast<IServiceProvider*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t TestBrowser::AddRef()
{
    return ++m_References;
}

std::uint32_t TestBrowser::Release()
{
    const std::uint32_t count = --m_References;
    if (count == 0)
        delete this;
    return count;
}

HRESULT TestBrowser::GetTypeInfoCount(std::uint32_t* count)
{
    if (count != nullptr)
        *count = 0;
    return S_OK;
}

HRESULT TestBrowser::GetTypeInfo(std::uint32_t, LCID, ITypeInfo**)
{
    return E_NOTIMPL;
}

HRESULT TestBrowser::GetIDsOfNames(REFIID, OLECHAR**, std::uint32_t, LCID, DISPID*)
{
    return E_NOTIMPL;
}

HRESULT TestBrowser::Invoke(DISPID, REFIID, LCID, std::uint16_t, DISPPARAMS*, VARIANT*, EXCEPINFO*, std::uint32_t*)
{
    return E_NOTIMPL;
}

HRESULT TestBrowser::get_Document(IDispatch** document)
{
    if (document == nullptr)
        return E_POINTER;
    *document = static_cast<IHTMLDocument2*>(m_Document);
    m_Document->AddRef();
    return S_OK;
}

HRESULT TestBrowser::Navigate(BSTR url, VARIANT* flags, VARIANT*, VARIANT*, VARIANT*)
{
    Navigation navigation{url != nullptr ? std::u16string(url, SysStringLen(url)) : std::u16string(), 0};
    if (flags != nullptr) {
        VARIANT converted;
        VariantInit(&converted);
        if (SUCCEEDED(VariantChangeType(&converted, flags, 0, VT_I4)))
            navigation.flags = converted.lVal;
    }
    navigations.push_back(navigation);
    if (onNavigate)
        onNavigate(*this, navigation);
    return S_OK;
}

HRESULT TestBrowser::get_Visible(VARIANT_BOOL* value)
{
    if (value == nullptr)
        return E_POINTER;
    *value = visible ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT TestBrowser::put_Visible(VARIANT_BOOL value)
{
    visible = value != VARIANT_FALSE;
    return S_OK;
}

HRESULT TestBrowser::get_Busy(VARIANT_BOOL* value)
{
    if (value == nullptr)
        return E_POINTER;
    *value = busy ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT TestBrowser::get_ReadyState(std::int32_t* state)
{
    if (state == nullptr)
        return E_POINTER;
    *state = readyState;
    return S_OK;
}

HRESULT TestBrowser::get_LocationURL(BSTR* url)
{
    return GiveString(locationURL, url);
}

HRESULT TestBrowser::Quit()
{
    ++quits;
    return S_OK;
}

HRESULT TestBrowser::ShowBrowserBar(VARIANT* classId, VARIANT* show, VARIANT*)
{
    if (classId == nullptr || classId->vt != VT_BSTR)
        return E_INVALIDARG;
    const bool shown = show == nullptr || show->vt != VT_BOOL || show->boolVal != VARIANT_FALSE;
    bars.push_back({std::u16string(classId->bstrVal, SysStringLen(classId->bstrVal)), shown});
    return S_OK;
}

HRESULT TestBrowser::get_HWND(std::intptr_t* value)
{
    if (value == nullptr)
        return E_POINTER;
    *value = window;
    return S_OK;
}

HRESULT TestBrowser::EnumConnectionPoints(IEnumConnectionPoints** points)
{
    return VorskCOM::EnumSingleConnectionPoint(m_Events->point, points);
}

HRESULT TestBrowser::FindConnectionPoint(REFIID iid, IConnectionPoint** point)
{
    return VorskCOM::FindSingleConnectionPoint(m_Events->point, DIID_DWebBrowserEvents2, iid, point);
}

HRESULT TestBrowser::QueryService(REFGUID service, REFIID iid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (service != SID_SWebBrowserApp)
        return E_NOINTERFACE;
    return QueryInterface(iid, object);
}

std::uint32_t TestBrowser::Fire(DISPID id, std::vector<VARIANT> arguments)
{
    const std::uint32_t called =
        m_Events->point.Fire(id, arguments.empty() ? nullptr : arguments.data(), static_cast<std::uint32_t>(arguments.size()));
    for (VARIANT& argument : arguments)
        VariantClear(&argument);
    return called;
}

std::size_t TestBrowser::SinkCount() const
{
    std::size_t count = 0;
    for (const auto& sink : m_Events->point.Sinks())
        if (sink)
            ++count;
    return count;
}

} // namespace PavexTestBrowser
