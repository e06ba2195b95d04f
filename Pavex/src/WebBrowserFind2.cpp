/*
 * Searches the documents shown by a browser control, including those in its frames, for a list of
 * keywords, and can also mark the occurrences with coloured spans. Reset collects the documents
 * and sets the current index, and each FindNext then searches from that index towards the end or
 * the beginning of the list. No text position is stored between calls: a search starts from the
 * document's own selection, so with sfSelect the selected hit is what moves the next call on.
 * Highlight collects its documents afresh and leaves the state of a running search alone. Failed
 * interface calls become a DocumentError, which is caught per occurrence or per document, so one
 * bad document does not stop the others.
 */
#include <Pavex/PavexFormat.h>
#include <Pavex/WebBrowserFind2.h>

#include <Platform/AnsiCodePage.h>
#include <Platform/Utf8.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

namespace Pavex {

namespace WebBrowserFindDetail {

using namespace Platform;

// A failed call of the document interfaces: the document's search ends.
struct DocumentError {};

void Check(HRESULT result)
{
    // FAILED is true for negative results only, so a success code such as S_FALSE passes. That is
    // why callers still test the returned pointers for null.
    if (FAILED(result))
        throw DocumentError{};
}

// The lower case of a byte of the system code page.
unsigned char AnsiLower(unsigned char c)
{
    if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return static_cast<unsigned char>(c + 0x20);
    switch (c) {
    case 0x8A:
    // These three lie 0x10 below their lower case (0x8A gives 0x9A), so the 0x20 offset used above
    // does not fit them.
    case 0x8C:
    case 0x8E:
        return static_cast<unsigned char>(c + 0x10);
    case 0x9F:
        return 0xFF;
    default:
        return c;
    }
}

std::string AnsiLowerText(const std::u16string& text)
{
    std::string bytes = NarrowToAnsi(text);
    for (char& c : bytes)
        c = static_cast<char>(AnsiLower(static_cast<unsigned char>(c)));
    return bytes;
}

// T, K and P of the whole-word and word-start tests: the occurrence
// extended by a character at each end, the keyword, and the keyword's
// 1-based position in it (0 when absent).
struct Extended {
    std::string text;
    std::string keyword;
    std::size_t position;
};

// Works on a duplicate, so the caller's range stays on the occurrence. For "cat" inside "a cat b"
// the text is " cat " and the position 2; at the very start of the document moveStart has nowhere
// to go, the text is "cat " and the position 1.
Extended Extend(IHTMLTxtRange& range, const std::u16string& keyword)
{
    TComPtr<IHTMLTxtRange> copy;
    Check(range.duplicate(copy.Out()));
    if (!copy)
        throw DocumentError{};
    const TBStrArg character(u"character");
    std::int32_t moved = 0;
    Check(copy->moveStart(character, -1, &moved));
    Check(copy->moveEnd(character, 1, &moved));
    BSTR text = nullptr;
    Check(copy->get_text(&text));
    // Both sides are lowered and narrowed the same way, so the position is found whatever the
    // case, and sizes and positions count bytes rather than UTF-16 units.
    Extended extended{AnsiLowerText(TakeBSTR(text)), AnsiLowerText(keyword), 0};
    const std::size_t found = extended.text.find(extended.keyword);
    extended.position = found == std::string::npos ? 0 : found + 1;
    return extended;
}

TComPtr<IHTMLTxtRange> BodyRange(IHTMLDocument2& document)
{
    TComPtr<IHTMLElement> body;
    Check(document.get_body(body.Out()));
    // A document without a body gives an empty range, which callers treat as nothing to search. A
    // body of another kind, such as a frameset, is an error instead.
    if (!body)
        return {};
    TComPtr<IHTMLBodyElement> bodyElement = QueryFor<IHTMLBodyElement>(body.Get(), IID_IHTMLBodyElement);
    if (!bodyElement)
        throw DocumentError{};
    TComPtr<IHTMLTxtRange> range;
    Check(bodyElement->createTextRange(range.Out()));
    if (!range)
        throw DocumentError{};
    return range;
}

bool Find(IHTMLTxtRange& range, const std::u16string& keyword, std::int32_t count, bool matchCase)
{
    const TBStrArg text(keyword);
    VARIANT_BOOL found = VARIANT_FALSE;
    // On a hit findText moves the range onto the occurrence, so the callers' loops test and
    // collapse that same range. The sign of count gives the direction: a negative count searches
    // backward.
    Check(range.findText(text, count, matchCase ? FINDTEXT_MATCHCASE : 0, &found));
    return found != VARIANT_FALSE;
}

std::int32_t Compare(IHTMLTxtRange& range, const char16_t* how, IHTMLTxtRange& other)
{
    const TBStrArg text(how);
    std::int32_t result = 0;
    Check(range.compareEndPoints(text, &other, &result));
    return result;
}

TObject& Mark()
{
    // One static object whose address serves as the mark; its content is never read, as
    // KeywordIsWholeWord only asks whether a keyword's object is non-null.
    static TObject mark;
    return mark;
}

} // namespace WebBrowserFindDetail

TWebBrowserFind2::TWebBrowserFind2(Platform::IWebBrowser2* browser) : m_WebBrowser(browser)
{
    PAVEX_PRE(browser != nullptr, "WebBrowser property must be set.");
}

TWebBrowserFind2::~TWebBrowserFind2()
{
    m_StartRange.Reset();
    m_Documents.clear();
}

TObject* TWebBrowserFind2::WholeWordMark()
{
    return &WebBrowserFindDetail::Mark();
}

bool TWebBrowserFind2::IsDelimiter(unsigned char byte) noexcept
{
    switch (byte) {
    case 0:
    case 8:
    case 9:
    case 10:
    case 12:
    case 13:
    case ' ':
    case '!':
    case '"':
    case '\'':
    case '(':
    case ')':
    case ',':
    case '.':
    case ':':
    case ';':
    case '?':
    case '[':
    case ']':
    case 146:
    case 161:
    case 191:
    case 255:
        return true;
    default:
        return false;
    }
}

// The start passes when the text opens with the keyword or with a delimiter. The end passes when
// nothing follows the keyword: " cat" has 4 bytes, fewer than 3 + 2, so it ends the document's
// text. " cats" has 5, so its last byte is tested, and "s" is no delimiter.
bool TWebBrowserFind2::IsWholeWord(Platform::IHTMLTxtRange& range, const std::u16string& keyword)
{
    const WebBrowserFindDetail::Extended e = WebBrowserFindDetail::Extend(range, keyword);
    const bool startGood =
        e.position == 1 || (!e.text.empty() && IsDelimiter(static_cast<unsigned char>(e.text.front())));
    if (!startGood)
        return false;
    return e.text.size() < e.keyword.size() + e.position ||
           (!e.text.empty() && IsDelimiter(static_cast<unsigned char>(e.text.back())));
}

bool TWebBrowserFind2::IsWordStart(Platform::IHTMLTxtRange& range, const std::u16string& keyword)
{
    const WebBrowserFindDetail::Extended e = WebBrowserFindDetail::Extend(range, keyword);
    // Unlike IsWholeWord, an absent keyword is refused outright here, whatever the first byte is.
    if (e.position == 0)
        return false;
    if (e.position == 1)
        return true;
    return !e.text.empty() && IsDelimiter(static_cast<unsigned char>(e.text.front()));
}

bool TWebBrowserFind2::KeywordIsWholeWord(std::int32_t index) const
{
    return m_Keywords.GetObject(index) != nullptr;
}

std::vector<TComPtr<Platform::IHTMLDocument2>> TWebBrowserFind2::EnumerateDocuments() const
{
    using namespace Platform;
    std::vector<TComPtr<IHTMLDocument2>> documents;
    // Holds plain pointers without references. The documents vector keeps the objects alive, so an
    // address cannot be reused by another object during the walk.
    std::set<IUnknown*> seen;
    // Adds a browser's document and, depth first, its frames' documents.
    auto addBrowser = [&](auto&& self, IWebBrowser2& browser, int depth) -> void {
        TComPtr<IDispatch> dispatch;
        if (FAILED(browser.get_Document(dispatch.Out())) || !dispatch)
            return;
        TComPtr<IHTMLDocument2> document = QueryFor<IHTMLDocument2>(dispatch.Get(), IID_IHTMLDocument2);
        if (!document)
            return;
        // COM promises the same IUnknown pointer for the same object, whichever interface it was
        // reached through, so this is the pointer to compare. It also ends the walk where frames
        // lead back to a document already listed.
        TComPtr<IUnknown> identity = QueryFor<IUnknown>(document.Get(), IID_IUnknown);
        if (!identity || !seen.insert(identity.Get()).second)
            return;
        documents.push_back(document);
        // The document at the depth limit is still listed; only its frames are left out.
        if (depth >= MAX_FRAME_DEPTH)
            return;
        TComPtr<IOleContainer> container = QueryFor<IOleContainer>(document.Get(), IID_IOleContainer);
        if (!container)
            return;
        TComPtr<IEnumUnknown> objects;
        if (FAILED(container->EnumObjects(OLECONTF_EMBEDDINGS, objects.Out())) || !objects)
            return;
        for (;;) {
            IUnknown* object = nullptr;
            std::uint32_t fetched = 0;
            const HRESULT next = objects->Next(1, &object, &fetched);
            if (FAILED(next) || fetched == 0 || object == nullptr)
                return;
            // Next hands over a reference, which Attach takes without adding another, so the
            // object is released at the end of each round.
            TComPtr<IUnknown> held = TComPtr<IUnknown>::Attach(object);
            TComPtr<IWebBrowser2> frame = QueryFor<IWebBrowser2>(held.Get(), IID_IWebBrowser2);
            if (frame)
                self(self, *frame, depth + 1);
        }
    };
    try {
        addBrowser(addBrowser, *m_WebBrowser, 0);
    } catch (...) {
        // What was found before the error stays.
    }
    return documents;
}

void TWebBrowserFind2::Reset()
{
    PAVEX_PRE(m_WebBrowser, "WebBrowser property must be set.");
    m_StartRange.Reset();
    m_Documents = EnumerateDocuments();
    m_CurrentDocument = m_Documents.empty() ? -1 : 0;
}

bool TWebBrowserFind2::FindInDocument(Platform::IHTMLDocument2& document, bool backward)
{
    using namespace Platform;
    using namespace WebBrowserFindDetail;
    m_StartRange.Reset();
    TComPtr<IHTMLTxtRange> bodyRange = BodyRange(document);
    if (!bodyRange)
        return false;
    TComPtr<IHTMLSelectionObject> selection;
    Check(document.get_selection(selection.Out()));
    // Without a selection object the type stays "none", so the branch that uses the selection is
    // not entered. The lower-casing below lets the comparison ignore how the document spells the
    // type.
    std::u16string type = u"none";
    if (selection) {
        BSTR text = nullptr;
        Check(selection->get_type(&text));
        type = TakeBSTR(text);
        for (char16_t& c : type)
            if (c >= u'A' && c <= u'Z')
                c = static_cast<char16_t>(c + 32);
    }
    if (type != u"none") {
        TComPtr<IDispatch> dispatch;
        Check(selection->createRange(dispatch.Out()));
        TComPtr<IHTMLTxtRange> range = QueryFor<IHTMLTxtRange>(dispatch.Get(), IID_IHTMLTxtRange);
        if (!range)
            throw DocumentError{};
        // One character on from the selection's start.
        const TBStrArg character(u"character");
        // With "cat" selected at 10 to 13 the search starts at 11. Going forward, the selected
        // occurrence is not found again, while one that overlaps it still can be.
        std::int32_t moved = 0;
        Check(range->move(character, 1, &moved));
        Check(range->collapse(VARIANT_TRUE));
        m_StartRange = range;
    } else {
        m_StartRange = bodyRange;
    }

    const std::int32_t direction = backward ? -1 : 1;
    const bool select = (m_SearchFlags & sfSelect) != 0;
    TComPtr<IHTMLTxtRange> best;
    for (std::int32_t k = 0; k < m_Keywords.Count(); ++k) {
        const std::u16string keyword = WidenUtf8(m_Keywords.Get(k));
        // Counts UTF-16 units, so empty keywords and single letters are skipped.
        if (keyword.size() < 2)
            continue;
        TComPtr<IHTMLTxtRange> range;
        // findText moves the range it is called on, so each keyword starts from its own copy of
        // the common start.
        Check(m_StartRange->duplicate(range.Out()));
        if (!range)
            throw DocumentError{};
        while (Find(*range, keyword, direction * SEARCH_COUNT, (m_SearchFlags & sfMatchCase) != 0)) {
            bool accepted = true;
            try {
                // The first test that applies decides alone: the search-wide whole-word flag, then
                // the keyword's own mark, then the word start. With no match here, each occurrence
                // is accepted.
                if ((m_SearchFlags & sfWholeWord) != 0)
                    accepted = IsWholeWord(*range, keyword);
                else if (KeywordIsWholeWord(k) && (m_SearchFlags & sfKeywordWholeWord) != 0)
                    accepted = IsWholeWord(*range, keyword);
                else if ((m_SearchFlags & sfWordStart) != 0)
                    accepted = IsWordStart(*range, keyword);
                if (accepted) {
                    // Selecting comes before choosing, so an occurrence that refuses selection
                    // throws here and is passed over. The chosen one is selected again at the end,
                    // since another keyword may have been selected last.
                    if (select)
                        Check(range->select());
                    // Forward, the hit that ends first wins: "car" at 10 to 13 beats "care" at 10
                    // to 14. Backward, the one that starts last wins. On a tie the earlier keyword
                    // keeps its place.
                    if (!best || (backward ? Compare(*best, u"StartToStart", *range) < 0
                                           : Compare(*best, u"EndToEnd", *range) > 0))
                        best = range;
                    break;
                }
            } catch (const DocumentError&) {
                accepted = false;
            }
            // Past the rejected occurrence, in the search direction.
            Check(range->collapse(backward ? VARIANT_TRUE : VARIANT_FALSE));
        }
    }
    if (!best)
        return false;
    if (select) {
        Check(best->scrollIntoView(VARIANT_TRUE));
        Check(best->select());
    }
    return true;
}

bool TWebBrowserFind2::FindNext()
{
    if (m_CurrentDocument < 0 || m_Documents.empty())
        return false;
    const bool backward = (m_SearchFlags & sfBackward) != 0;
    for (;;) {
        bool found = false;
        try {
            found = FindInDocument(*m_Documents[static_cast<std::size_t>(m_CurrentDocument)], backward);
        } catch (...) {
            found = false; // the document counts as having no occurrence
        }
        // The index stays on the document with the hit, so the next call continues there. There is
        // no wrap-around: with three documents a forward search from 0 tries 0, 1 and 2, then
        // returns false with the index left at 2.
        if (found)
            return true;
        if (backward) {
            if (m_CurrentDocument <= 0)
                return false;
            --m_CurrentDocument;
        } else {
            if (m_CurrentDocument + 1 >= DocumentCount())
                return false;
            ++m_CurrentDocument;
        }
    }
}

std::int32_t TWebBrowserFind2::HighlightDocument(Platform::IHTMLDocument2& document, Color textColor,
                                                 const std::vector<Color>& colors, bool wholeWords, bool matchCase)
{
    using namespace Platform;
    using namespace WebBrowserFindDetail;
    std::int32_t count = 0;
    for (std::int32_t k = 0; k < m_Keywords.Count(); ++k) {
        const std::u16string keyword = WidenUtf8(m_Keywords.Get(k));
        if (keyword.size() < 2)
            continue;
        TComPtr<IHTMLTxtRange> range = BodyRange(document);
        if (!range)
            return count;
        // Colours go by place in the keyword list, counting skipped short keywords too. With three
        // colours, the keyword at index 4 gets colour 1.
        const Color back = colors[static_cast<std::size_t>(k) % colors.size()];
        const Color text = ContrastColor(textColor, back);
        const std::string start = "<span style=\"color: " + HTMLColor(text) + "; background:" + HTMLColor(back) + " \">";
        while (Find(*range, keyword, SEARCH_COUNT, matchCase)) {
            bool pass = false;
            // With this flag the keyword's own mark decides and the wholeWords argument is
            // ignored.
            if ((m_SearchFlags & sfKeywordWholeWord) != 0)
                pass = !KeywordIsWholeWord(k) || IsWholeWord(*range, keyword);
            else
                pass = !wholeWords || IsWholeWord(*range, keyword);
            if (pass && (m_SearchFlags & sfWordStart) != 0 && !IsWordStart(*range, keyword))
                pass = false;
            if (pass) {
                ++count;
                try {
                    BSTR html = nullptr;
                    Check(range->get_htmlText(&html));
                    const std::u16string marked = WidenUtf8(start) + TakeBSTR(html) + u"</span>";
                    const TBStrArg paste(marked);
                    range->pasteHTML(paste);
                } catch (const DocumentError&) {
                    // The occurrence counts all the same.
                }
            }
            Check(range->collapse(VARIANT_FALSE));
        }
    }
    return count;
}

std::int32_t TWebBrowserFind2::Highlight(Color textColor, const std::vector<Color>& colors, bool wholeWords,
                                         bool matchCase)
{
    PAVEX_PRE(m_WebBrowser, "WebBrowser property must be set.");
    PAVEX_PRE(!colors.empty(), "Length(AColors) > 0");
    // HighlightDocument takes an index modulo the number of colours, which must not be zero.
    if (colors.empty())
        return 0;
    std::int32_t count = 0;
    for (const TComPtr<Platform::IHTMLDocument2>& document : EnumerateDocuments()) {
        try {
            count += HighlightDocument(*document, textColor, colors, wholeWords, matchCase);
        } catch (...) {
            // The document's errors are swallowed; what it marked counts.
        }
    }
    return count;
}

std::int32_t TWebBrowserFind2::Lightness(Color color)
{
    const Color rgb = ColorToRGB(color);
    const int r = GetRValue(rgb);
    const int g = GetGValue(rgb);
    const int b = GetBValue(rgb);
    const int maximum = std::max(r, std::max(g, b));
    const int minimum = std::min(r, std::min(g, b));
    // Halves the sum of the largest and smallest channel and scales it to 0 to 240; adding 255,
    // half the divisor, rounds. White gives 240, black 0 and pure yellow 120.
    return ((maximum + minimum) * 240 + 255) / (2 * 255);
}

Color TWebBrowserFind2::ContrastColor(Color color, Color backColor)
{
    const std::int32_t la = Lightness(color);
    const std::int32_t lb = Lightness(backColor);
    // Lightness values at least 95 apart count as readable, so the wanted colour is kept.
    if (std::abs(la - lb) / 255.0 >= 0.37)
        return ColorToRGB(color);
    const double d = lb / 255.0;
    const double w = (240 - lb) / 255.0;
    // Backgrounds up to 113 get white text and those from 127 get black. In between lightness says
    // too little and green decides: pure yellow and pure blue both measure 120, but yellow gets
    // black text and blue gets white.
    if (std::fabs(d - w) > 0.05)
        return d > w ? clBlack : RGB(255, 255, 255);
    return GetGValue(ColorToRGB(backColor)) >= 96 ? clBlack : RGB(255, 255, 255);
}

std::string TWebBrowserFind2::HTMLColor(Color color)
{
    const Color rgb = ColorToRGB(color);
    return Format("#%.2X%.2X%.2X", GetRValue(rgb), GetGValue(rgb), GetBValue(rgb));
}

} // namespace Pavex
