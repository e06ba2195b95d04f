/*
 * A browser without a window: it reads HTML from a file or a string and answers through the same
 * COM interfaces that the code under test uses. Load cuts the markup into nodes and loads frames
 * as browsers of their own, down to a fixed depth. Ranges and selections are offsets into the
 * visible text, which Rebuild maps back to nodes. Paste changes the nodes and marks that map as
 * outdated, so the next reader builds it anew. The browser owns its document, and ranges keep the
 * browser alive. Navigation, scrolling and browser bars are recorded, not carried out.
 */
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

using Pavex::GiveBrowserString;

// Read as bytes, without changing line ends. A file that cannot be opened gives an empty string,
// so a missing page loads as an empty one.
std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::string Folder(const std::string& path)
{
    // "/a/b.html" gives "/a" and a bare name gives ".". A file directly under the root gives an
    // empty folder, from which FrameFile loads nothing.
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// A frame's file beside the page: relative names without "..", no address.
bool FrameFile(const std::string& folder, const std::string& source, std::string& path)
{
    // An empty folder means that the page has no place on disk. A leading slash or a colon
    // anywhere would lead away from the page's folder.
    if (folder.empty() || source.empty() || source[0] == '/' || source.find("://") != std::string::npos ||
        source.find(':') != std::string::npos)
        return false;
    // The query and fragment are no part of the file name: "a.html?x#y" reads "a.html".
    std::string name = source.substr(0, source.find_first_of("?#"));
    std::istringstream parts(name);
    std::string part;
    // Compares whole parts, so "a..b" passes and "x/../y" does not.
    while (std::getline(parts, part, '/'))
        if (part == "..")
            return false;
    path = folder + "/" + name;
    // A source such as "#top" has no name left after the cut and is refused; the path is to be
    // used only when the result is true.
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
    // What stands before the last "@" is a user name or password and not part of the host.
    const std::size_t at = host.rfind('@');
    if (at != std::string::npos)
        host = host.substr(at + 1);
    // A colon starts the port, except in a bracketed IPv6 address, whose colons belong to the
    // address itself; such a host is left as it is.
    const std::size_t colon = host.rfind(':');
    if (colon != std::string::npos && host.find(']') == std::string::npos)
        host = host.substr(0, colon);
    return WidenUtf8(host);
}


} // namespace

// ---- nodes ---------------------------------------------------------------------

struct TestDocument::Node {
    // Tags and raw nodes keep their source in raw, while text nodes use text and pieces. That
    // split lets Html return the page as it was written although searches see decoded text.
    enum Kind { TAG, TEXT, RAW } kind = TEXT;
    std::u16string raw;  // tags and raw nodes as written
    std::u16string name; // lower-case tag name
    bool endTag = false;
    // Fixed when the node is made. Text in the head, in a title or in a frame set stays in the
    // markup but gets no offset.
    bool visible = false; // text nodes: part of the visible text
    std::u16string text;  // text nodes: one unit per piece
    // Goes with text unit by unit: pieces[i] is the source of text[i], and both must have the same
    // length. For "a&amp;b" the text is "a&b" and the pieces are "a", "&amp;" and "b".
    std::vector<std::u16string> pieces;

    std::u16string Source() const
    {
        if (kind != TEXT)
            return raw;
        std::u16string source;
        // Joining the pieces gives back the source from which the text was decoded.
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
            // A number, decimal or hexadecimal, after "&#"; otherwise a name made of letters. Here
            // only the extent of the reference is found, and the decoder decides whether it means
            // anything.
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
            // The semicolon may be missing and is taken along if present, so that it does not
            // remain as text.
            if (end < source.size() && source[end] == u';')
                ++end;
            if (end > i + 1) {
                const std::u16string reference = source.substr(i, end - i);
                std::u16string decoded;
                VorskParser::DecodeSGMLText(Vorsk::CHARSET_UTF8, NarrowToUtf8(reference), decoded);
                // Accepted only if decoding changed something and gave one or two units. Otherwise
                // the "&" is kept as an ordinary character and scanning goes on right behind it,
                // so unknown references survive letter by letter.
                if (decoded != reference && !decoded.empty() && decoded.size() <= 2) {
                    node.text += decoded;
                    node.pieces.push_back(reference);
                    // A character outside the basic plane takes two units but has one source. The
                    // empty second piece keeps the lengths equal without writing the reference
                    // twice.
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
    // The number of open elements that hide text. In a head with a title it rises to 2, so text
    // after the title is still hidden until the head closes as well.
    int hidden = 0; // open head, title
    // Stays set once a frameset tag was met, so text behind it is not visible either.
    bool frameSet = false;
    bool body = false;
    // In the order of the page, which becomes the order of the document's frames.
    std::vector<std::pair<std::u16string, std::string>> frames; // tag, source
};

std::vector<TestDocument::Node> Tokenize(const std::u16string& html, ParseContext& context)
{
    std::vector<TestDocument::Node> nodes;
    // The parser reads bytes, so each unit is laid out low byte first by hand to match the
    // character set named below, whatever the machine's own order. The letter A becomes 41 00 in
    // hexadecimal.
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
        // An element with no extent and no text means there is nothing more to read. Without this
        // check the loop could turn on the spot.
        if (start == end && text.empty())
            break;
        TestDocument::Node node;
        if (type == VorskParser::ElementText) {
            node.kind = TestDocument::Node::TEXT;
            // Depends on the tags met so far, which is why tokens must be handled in page order.
            node.visible = context.hidden == 0 && !context.frameSet;
            DecodeText(text, node);
            // Neighbouring text of equal visibility is joined into one node. Text and pieces are
            // appended together, keeping them equally long.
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
            // The floor of 0 matters for closing tags without an opening one, as in a fragment:
            // below zero, the next head would fail to hide its text.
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
                    // An attribute may contain character references too, such as "&amp;", and must
                    // be decoded before it can serve as a file name.
                    VorskParser::DecodeSGMLText(Vorsk::CHARSET_UTF8, NarrowToUtf8(source->second), decoded);
                    context.frames.emplace_back(node.name, NarrowToUtf8(decoded));
                }
            }
        } else {
            // Whatever the parser reports as neither text nor tag is kept as written. It appears
            // in the markup but takes no offset in the visible text.
            node.kind = TestDocument::Node::RAW;
            node.raw = text;
        }
        nodes.push_back(std::move(node));
    }
    return nodes;
}

} // namespace

// ---- inner objects -----------------------------------------------------------------

class TestRange final : public Pavex::TCharacterRange<TestRange> {
public:
    TestRange(TestBrowser& browser, TestDocument& document, std::size_t start, std::size_t end)
        : TCharacterRange(start, end), m_Browser(&browser), m_Document(document)
    {
    }

    HRESULT get_htmlText(BSTR* html) override
    {
        // The offsets date from when the range was made or moved, and a paste through another
        // range may have changed the text since.
        Clamp();
        return GiveBrowserString(m_Document.HtmlOf(m_Start, m_End), html);
    }
    HRESULT get_text(BSTR* text) override
    {
        Clamp();
        return GiveBrowserString(m_Document.TextOf(m_Start, m_End), text);
    }
    HRESULT duplicate(IHTMLTxtRange** copy) override
    {
        // The copy has the same offsets but lives on its own: moving or pasting through one does
        // not move the other.
        return Pavex::GiveCounted(new TestRange(*m_Browser.Get(), m_Document, m_Start, m_End), copy);
    }
    HRESULT scrollIntoView(VARIANT_BOOL) override
    {
        // Nothing is scrolled. The call is noted so that a test can count how often, and for which
        // place, it was asked.
        m_Document.scrolls.push_back({m_Start, m_End});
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
        const std::size_t added = m_Document.Paste(m_Start, m_End, Pavex::BrowserString(html));
        // The range ends up empty behind the new content. Pasting a span with "art" at 6 moves
        // both ends to 6 + 3 = 9, so a search that goes on from here does not meet the same word
        // again.
        m_Start = m_End = m_Start + added;
        return S_OK;
    }

    // ---- For the character range ----
    std::size_t Length() { return m_Document.Length(); }
    std::u16string SearchText() { return m_Document.TextOf(0, m_Document.Length()); }

private:
    // The destructor is private, so a range cannot stand on the stack or be deleted by its users.
    // The base class gets access to it as a friend.
    friend class Pavex::TBrowserObject<TestRange, IHTMLTxtRange>;
    ~TestRange() = default;

    // Holds a reference to the browser because the document is deleted together with it. The plain
    // reference below is valid only as long as this one is held.
    TComPtr<TestBrowser> m_Browser;
    TestDocument& m_Document;
};

struct TestDocument::Window final : Pavex::TBrowserObjectPart<IHTMLWindow2, IServiceProvider> {
    explicit Window(TestDocument& document) : TBrowserObjectPart(document.Unknown()), m_Document(document) {}

    // Code that climbs the parents recognises the top by a window that names itself.
    HRESULT get_parent(IHTMLWindow2** parent) override
    {
        // A frame's parent is its frame set's window; a top window its own.
        return Pavex::GiveCounted(m_Document.m_Parent != nullptr ? m_Document.m_Parent->m_Window.get() : this, parent);
    }
    HRESULT get_document(IHTMLDocument2** document) override
    {
        return Pavex::GiveCounted(&m_Document, document);
    }
    HRESULT QueryService(REFGUID service, REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        // Offers just the browser, which is the step from a window to the browser showing it. The
        // result was cleared before, so a refusal leaves null behind.
        if (service != SID_SWebBrowserApp)
            return E_NOINTERFACE;
        return m_Document.m_Browser->QueryInterface(iid, object);
    }

    TestDocument& m_Document;
};

struct TestDocument::Body final : Pavex::TBrowserObjectPart<IHTMLElement, IHTMLBodyElement> {
    explicit Body(TestDocument& document) : TBrowserObjectPart(document.Unknown()), m_Document(document) {}

    HRESULT get_outerHTML(BSTR* html) override { return GiveBrowserString(m_Document.Html(), html); }
    HRESULT createTextRange(IHTMLTxtRange** range) override
    {
        // The new range covers the whole visible text, from 0 to its length at this moment.
        return Pavex::GiveCounted(new TestRange(*m_Document.m_Browser, m_Document, 0, m_Document.Length()), range);
    }

    TestDocument& m_Document;
};

struct TestDocument::Selection final : Pavex::TBrowserObjectPart<IHTMLSelectionObject> {
    explicit Selection(TestDocument& document) : TBrowserObjectPart(document.Unknown()), m_Document(document) {}

    // The range takes a copy of the present offsets. Selecting something else later does not move
    // it, and moving it does not change the selection until select is called.
    HRESULT createRange(IDispatch** range) override
    {
        return Pavex::GiveCounted(
            new TestRange(*m_Document.m_Browser, m_Document, m_Document.m_SelectionStart, m_Document.m_SelectionEnd),
            range);
    }
    HRESULT empty() override
    {
        m_Document.m_SelectionStart = m_Document.m_SelectionEnd = 0;
        return S_OK;
    }
    HRESULT get_type(BSTR* type) override
    {
        // An empty selection counts as none, including one that is just a position in the text.
        return GiveBrowserString(m_Document.m_SelectionEnd > m_Document.m_SelectionStart ? u"Text" : u"None", type);
    }

    TestDocument& m_Document;
};


// ---- the document ---------------------------------------------------------------------

TestDocument::TestDocument(TestBrowser& browser, TestDocument* parent)
    : TBrowserObjectPart(*browser.Unknown()), m_Browser(&browser), m_Parent(parent),
      m_Window(std::make_unique<Window>(*this)),
      m_Body(std::make_unique<Body>(*this)), m_Selection(std::make_unique<Selection>(*this))
{
}

// Defined here because the nested types are complete only in this file, and destroying the members
// that hold them needs the complete types.
TestDocument::~TestDocument() = default;

void TestDocument::Load(const std::string& html, const std::string& folder, const std::string& url, int depth)
{
    m_Url = url;
    ParseContext context;
    // Tokenize fills the context as well: whether the page is a frame set, and which frames it
    // names.
    m_Nodes = Tokenize(WidenUtf8(html), context);
    m_FrameSet = context.frameSet;
    m_HasBody = !context.frameSet;
    m_Dirty = true;
    // The top page has depth 0. A document at the limit still gets its text but no frames, so a
    // page that frames itself comes to an end.
    if (depth >= TestBrowser::MAX_FRAME_DEPTH)
        return;
    for (const auto& [tag, source] : context.frames) {
        std::string path;
        // A refused frame leaves no gap, so the index in Frames counts the loaded frames and not
        // the tags of the page.
        if (!FrameFile(folder, source, path))
            continue;
        TComPtr<TestBrowser> frame(new TestBrowser());
        // This document becomes the parent, through which the frame's window finds the window
        // above it.
        frame->m_Document = new TestDocument(*frame, this);
        frame->locationURL = WidenUtf8("file://" + path);
        // The frame is loaded with its own folder, so the names in it are looked up beside that
        // file and not beside the top page.
        frame->m_Document->Load(ReadFile(path), Folder(path), "file://" + path, depth + 1);
        m_Frames.push_back(frame);
    }
}

// Maps each visible character to its node and its place there. For "<p>ab</p>" the text is node 1,
// so the entries are (1,0) and (1,1). The entries are positions, so a change of the nodes must set
// m_Dirty or they point to the wrong place.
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
    // An end behind the last character is cut off silently, and a start there gives empty text.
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
    // The piece of the last character is taken from end - 1, since end itself may lie in another
    // node or behind the text.
    const auto [firstNode, firstPiece] = m_Chars[start];
    const auto [lastNode, lastPiece] = m_Chars[end - 1];
    std::u16string html;
    // Markup between the first and the last character is included, tags around them are not: for
    // "<b>art</b>" the range 0 to 3 gives "art". For "a<b>b</b>c" the range 0 to 3 gives the whole
    // source.
    for (std::size_t n = firstNode; n <= lastNode; ++n) {
        const Node& node = m_Nodes[n];
        if (node.kind != Node::TEXT) {
            html += node.raw;
            continue;
        }
        // Only the two outer nodes are cut. If the range lies in a single node, both limits apply
        // to it at once.
        const std::size_t from = n == firstNode ? firstPiece : 0;
        const std::size_t to = n == lastNode ? lastPiece + 1 : node.pieces.size();
        for (std::size_t p = from; p < to; ++p)
            html += node.pieces[p];
    }
    return html;
}

std::u16string TestDocument::Html() const
{
    // Works on the nodes directly, hidden and raw ones included, and therefore does not need the
    // character map.
    std::u16string html;
    for (const Node& node : m_Nodes)
        html += node.Source();
    return html;
}

// Replaces the characters from start to end, with the markup between them, by the fragment.
// Returns how many visible characters came in, which may differ from the length of the markup:
// "&amp;" counts as one.
std::size_t TestDocument::Paste(std::size_t start, std::size_t end, const std::u16string& html)
{
    Rebuild();
    end = std::min(end, m_Chars.size());
    start = std::min(start, end);
    // Where the fragment goes: the node index, after cutting text nodes.
    auto split = [this](std::size_t node, std::size_t piece) {
        // Cuts a text node in two at the given unit; the head stays in place and the tail follows
        // it. The insertion can move the nodes in memory, so this reference must not be used after
        // it.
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
        // An empty range before a character divides that character's node. At the end of the text
        // the fragment follows the last visible text node, hence inside the same element, and on a
        // page without visible text it goes to the very end.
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
        // The rear end is cut first. m_Chars still describes the nodes before the cuts, and a cut
        // shifts only what lies behind it, so the entry for the start stays right. In the other
        // order the rear entry would be off by one node.
        split(lastNode, lastPiece + 1);
        const auto [firstNode, firstPiece] = m_Chars[start];
        split(firstNode, firstPiece);
        // Nodes firstNode+1 .. lastNode+1 (shifted by the first split) are the
        // range's content.
        const std::size_t from = firstNode + 1;
        // One behind the last node to remove. Replacing 6 to 9 in "Black art more", held by node
        // 1, gives "Black ", "art" and " more" as nodes 1 to 3; from is 2 and to is 3, so just
        // "art" goes.
        const std::size_t to = lastNode + 2;
        m_Nodes.erase(m_Nodes.begin() + static_cast<std::ptrdiff_t>(from), m_Nodes.begin() + static_cast<std::ptrdiff_t>(to));
        insertAt = from;
    }
    // A fresh context, as a fragment says nothing about the place where it goes. Frames named in
    // the fragment are not loaded.
    ParseContext context;
    std::vector<Node> fragment = Tokenize(html, context);
    std::size_t added = 0;
    for (Node& node : fragment)
        if (node.kind == Node::TEXT) {
            // The fragment replaces visible text, so its own text is made visible whatever tags it
            // brings along.
            node.visible = true;
            added += node.text.size();
        }
    m_Nodes.insert(m_Nodes.begin() + static_cast<std::ptrdiff_t>(insertAt), fragment.begin(), fragment.end());
    // Empty text nodes left by the cuts.
    m_Nodes.erase(std::remove_if(m_Nodes.begin(), m_Nodes.end(),
                                 [](const Node& node) { return node.kind == Node::TEXT && node.pieces.empty(); }),
                  m_Nodes.end());
    // The map was needed for the cuts and is wrong from here on; the next reader rebuilds it.
    m_Dirty = true;
    return added;
}

void TestDocument::Select(std::size_t start, std::size_t end)
{
    // The offsets are stored unchecked. Reading past the end of the text is dealt with where they
    // are used.
    m_SelectionStart = start;
    m_SelectionEnd = end;
}

// The pointers are borrowed: the document keeps the references, so they last as long as it does.
std::vector<TestBrowser*> TestDocument::Frames() const
{
    std::vector<TestBrowser*> frames;
    for (const TComPtr<TestBrowser>& frame : m_Frames)
        frames.push_back(frame.Get());
    return frames;
}

HRESULT TestDocument::get_mimeType(BSTR* description)
{
    return GiveBrowserString(u"HTML Document", description);
}

HRESULT TestDocument::get_body(IHTMLElement** body)
{
    // A frame set has no body, so callers must be ready for null here.
    return Pavex::GiveCounted(m_HasBody ? m_Body.get() : nullptr, body);
}

HRESULT TestDocument::get_domain(BSTR* domain)
{
    return GiveBrowserString(HostOf(m_Url), domain);
}

HRESULT TestDocument::get_selection(IHTMLSelectionObject** selection)
{
    return Pavex::GiveCounted(m_Selection.get(), selection);
}

HRESULT TestDocument::get_parentWindow(IHTMLWindow2** window)
{
    // Lets a test put a window of its own in place of the document's, for instance one whose
    // parents form a cycle.
    if (parentWindowOverride != nullptr)
        return Pavex::GiveCounted(parentWindowOverride, window);
    return Pavex::GiveCounted(m_Window.get(), window);
}

HRESULT TestDocument::EnumObjects(std::uint32_t, IEnumUnknown** objects)
{
    if (objects == nullptr)
        return E_POINTER;
    // Lists the direct frames only; nested ones are reached through the documents of these. The
    // flags are ignored.
    std::vector<TComPtr<IWebBrowser2>> frames;
    for (const TComPtr<TestBrowser>& frame : m_Frames)
        frames.emplace_back(frame.Get());
    return Pavex::TBrowserEnumerator::Give(std::move(frames), objects);
}

// ---- the browser ----------------------------------------------------------------------------

struct TestBrowser::Events {
    // A single connection point for the browser's events, through which Fire reaches the connected
    // sinks.
    explicit Events(TestBrowser& browser) : point(browser, DIID_DWebBrowserEvents2) {}
    VorskCOM::ConnectionPoint point;
};

TestBrowser::TestBrowser() : m_Events(std::make_unique<Events>(*this)) {}

TestBrowser::~TestBrowser()
{
    // The browser holds its document by a plain pointer and deletes it here. With the document go
    // its references to the frames, and so their browsers, unless someone else still holds them.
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

// Frames in the markup are looked up in the given folder; with an empty folder none are loaded.
// The address serves for the location and the domain and is not fetched.
TComPtr<TestBrowser> TestBrowser::OpenHtml(const std::string& html, const std::string& folder, const std::string& url)
{
    TComPtr<TestBrowser> browser(new TestBrowser());
    browser->m_Document = new TestDocument(*browser, nullptr);
    browser->locationURL = WidenUtf8(url);
    browser->m_Document->Load(html, folder, url, 0);
    return browser;
}

HRESULT TestBrowser::get_Document(IDispatch** document)
{
    return Pavex::GiveCounted<IDispatch>(static_cast<IHTMLDocument2*>(m_Document), document);
}

HRESULT TestBrowser::Navigate(BSTR url, VARIANT* flags, VARIANT*, VARIANT*, VARIANT*)
{
    // The page stays as it is. The request is noted before the callback runs, which therefore
    // finds it in the list. The callback gets this local object and not the list's entry, which
    // could move if the callback navigates again.
    Navigation navigation{Pavex::BrowserString(url), Pavex::NavigateFlags(flags)};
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
    // Any value but VARIANT_FALSE counts as true, and reading it back gives VARIANT_TRUE.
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
    return GiveBrowserString(locationURL, url);
}

HRESULT TestBrowser::Quit()
{
    // Only counted: the object goes on working, so a test can look at it afterwards.
    ++quits;
    return S_OK;
}

HRESULT TestBrowser::ShowBrowserBar(VARIANT* classId, VARIANT* show, VARIANT*)
{
    BarRequest request{};
    const HRESULT result = Pavex::BrowserBarArguments(classId, show, request.classId, request.show);
    // A request is recorded only when its arguments could be read; otherwise the caller gets the
    // error and the list stays the same.
    if (SUCCEEDED(result))
        bars.push_back(request);
    return result;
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
    // Answers for the browser service alone, as the window does, with the result cleared first.
    if (service != SID_SWebBrowserApp)
        return E_NOINTERFACE;
    return QueryInterface(iid, object);
}

// Calls the connected sinks with the event and returns how many were called. The arguments'
// contents pass to this method, which clears them after the sinks are done, so the caller must not
// clear them again.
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
    // The list may contain empty places, so its size would not tell the number of sinks still
    // connected.
    for (const auto& sink : m_Events->point.Sinks())
        if (sink)
            ++count;
    return count;
}

} // namespace PavexTestBrowser
