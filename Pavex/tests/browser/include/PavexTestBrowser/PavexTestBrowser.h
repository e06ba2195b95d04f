#pragma once
// A headless browser for tests: pages read from files (or texts) into small
// mutable documents that implement the browser interfaces the toolbar calls
// (Platform/ComBrowser.h): the browser, its document with domain, selection,
// parent window and body text ranges, the windows of frames, and the
// browser's events.
//
// A page is cut by the streaming HTML tokenizer into a node list: tags,
// comments and script or style content kept as written, text decoded (one
// piece of source per character, so a range's markup is the source it
// covers). The visible text is the text outside <head>, <title>, scripts
// and styles. Frames and iframes are documents of their own, loaded from
// files beside the page (relative names only, at most 16 deep), each with
// its own browser and window.
//
// Text ranges count characters of the visible text: findText (forwards
// from the range's start, backwards from its end, match case or not),
// duplicate, collapse, move/moveStart/moveEnd by characters,
// compareEndPoints, text, htmlText, pasteHTML (the markup tokenized in
// place; the range then collapses after it), select (the document's
// selection) and scrollIntoView (recorded).

#include <Pavex/PavexBrowserObjects.h>
#include <Pavex/PavexComPtr.h>

#include <Platform/ComBrowser.h>
#include <Platform/ComConnectionPoints.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace PavexTestBrowser {

class TestDocument;
class TestBrowser;

// The browser of a window or a frame.
class TestBrowser final : public Pavex::TBrowserObject<TestBrowser, Platform::IWebBrowser2,
                                                      Platform::IConnectionPointContainer, Platform::IServiceProvider> {
public:
    static constexpr int MAX_FRAME_DEPTH = 16;

    // A page file, its frames beside it.
    static Pavex::TComPtr<TestBrowser> OpenFile(const std::string& path);
    // A page's markup; frames are looked up in `folder` (none when empty).
    static Pavex::TComPtr<TestBrowser> OpenHtml(const std::string& html, const std::string& folder = std::string(),
                                                const std::string& url = std::string());

    // ---- IWebBrowser2 ----
    Platform::HRESULT get_Document(Platform::IDispatch** document) override;
    Platform::HRESULT Navigate(Platform::BSTR url, Platform::VARIANT* flags, Platform::VARIANT* targetFrameName,
                               Platform::VARIANT* postData, Platform::VARIANT* headers) override;
    Platform::HRESULT get_Visible(Platform::VARIANT_BOOL* visible) override;
    Platform::HRESULT put_Visible(Platform::VARIANT_BOOL visible) override;
    Platform::HRESULT get_Busy(Platform::VARIANT_BOOL* busy) override;
    Platform::HRESULT get_ReadyState(std::int32_t* state) override;
    Platform::HRESULT get_LocationURL(Platform::BSTR* url) override;
    Platform::HRESULT Quit() override;
    Platform::HRESULT ShowBrowserBar(Platform::VARIANT* classId, Platform::VARIANT* show,
                                     Platform::VARIANT* size) override;
    Platform::HRESULT get_HWND(std::intptr_t* window) override;
    // ---- IConnectionPointContainer: DWebBrowserEvents2 ----
    Platform::HRESULT EnumConnectionPoints(Platform::IEnumConnectionPoints** points) override;
    Platform::HRESULT FindConnectionPoint(Platform::REFIID iid, Platform::IConnectionPoint** point) override;
    // ---- IServiceProvider: SID_SWebBrowserApp answers the browser ----
    Platform::HRESULT QueryService(Platform::REFGUID service, Platform::REFIID iid, void** object) override;

    TestDocument& Document() const noexcept { return *m_Document; }
    // Fires an event to the connected sinks (arguments in source order);
    // the number of sinks called.
    std::uint32_t Fire(Platform::DISPID id, std::vector<Platform::VARIANT> arguments = {});
    std::size_t SinkCount() const;

    // What the browser was asked, for tests.
    struct Navigation {
        std::u16string url;
        std::int32_t flags;
    };
    std::vector<Navigation> navigations;
    // ShowBrowserBar calls: the bar's class id as text, and show or hide.
    struct BarRequest {
        std::u16string classId;
        bool show;
    };
    std::vector<BarRequest> bars;
    int quits = 0;
    bool visible = true;
    bool busy = false;
    std::int32_t readyState = Platform::READYSTATE_COMPLETE;
    std::intptr_t window = 0;
    std::u16string locationURL;
    // Called on Navigate (the browser does not load anything itself).
    std::function<void(TestBrowser&, const Navigation&)> onNavigate;

private:
    friend class TestDocument;
    friend class Pavex::TBrowserObject<TestBrowser, Platform::IWebBrowser2, Platform::IConnectionPointContainer,
                                       Platform::IServiceProvider>;
    TestBrowser();
    ~TestBrowser();
    struct Events;

    // Owned; the document and its inner objects count on the browser.
    TestDocument* m_Document = nullptr;
    std::unique_ptr<Events> m_Events;
};

// One document: its nodes, visible text, selection and frames.
// Counted as its browser.
class TestDocument final : public Pavex::TBrowserObjectPart<Platform::IHTMLDocument2, Platform::IOleContainer> {
public:
    // The document as IUnknown.
    Platform::IUnknown& Unknown() noexcept { return *static_cast<Platform::IHTMLDocument2*>(this); }
    // ---- IHTMLDocument2 ----
    Platform::HRESULT get_mimeType(Platform::BSTR* description) override;
    // Null for a frame set.
    Platform::HRESULT get_body(Platform::IHTMLElement** body) override;
    Platform::HRESULT get_domain(Platform::BSTR* domain) override;
    Platform::HRESULT get_selection(Platform::IHTMLSelectionObject** selection) override;
    Platform::HRESULT get_parentWindow(Platform::IHTMLWindow2** window) override;
    // ---- IOleContainer: the frames' browsers ----
    Platform::HRESULT EnumObjects(std::uint32_t flags, Platform::IEnumUnknown** objects) override;

    // The visible text and the whole markup, as they are now.
    std::u16string Text();
    std::u16string Html() const;
    // The selection [start, end) in characters of the visible text; equal
    // ends for none.
    std::size_t SelectionStart() const noexcept { return m_SelectionStart; }
    std::size_t SelectionEnd() const noexcept { return m_SelectionEnd; }
    void Select(std::size_t start, std::size_t end);
    // Every range scrolled into view, in order.
    struct Scroll {
        std::size_t start;
        std::size_t end;
    };
    std::vector<Scroll> scrolls;
    std::vector<TestBrowser*> Frames() const;
    // Answered by get_parentWindow in place of the document's own window
    // when set (not counted), for windows a test builds.
    Platform::IHTMLWindow2* parentWindowOverride = nullptr;
    TestBrowser& Browser() const noexcept { return *m_Browser; }
    bool IsFrameSet() const noexcept { return m_FrameSet; }

    // ---- For the ranges ----
    std::size_t Length();
    std::u16string TextOf(std::size_t start, std::size_t end);
    std::u16string HtmlOf(std::size_t start, std::size_t end);
    // Replaces [start, end) by the markup; the visible characters it adds.
    std::size_t Paste(std::size_t start, std::size_t end, const std::u16string& html);

    // One node of the page (PavexTestBrowser.cpp).
    struct Node;

private:
    friend class TestBrowser;
    struct Window;
    struct Body;
    struct Selection;

    TestDocument(TestBrowser& browser, TestDocument* parent);
    ~TestDocument();
    void Load(const std::string& html, const std::string& folder, const std::string& url, int depth);
    void Rebuild();

    TestBrowser* m_Browser;
    TestDocument* m_Parent;
    std::string m_Url;
    std::vector<Node> m_Nodes;
    // Visible characters: the node and the piece of each.
    std::vector<std::pair<std::size_t, std::size_t>> m_Chars;
    bool m_Dirty = true;
    bool m_FrameSet = false;
    bool m_HasBody = false;
    std::size_t m_SelectionStart = 0;
    std::size_t m_SelectionEnd = 0;
    std::vector<Pavex::TComPtr<TestBrowser>> m_Frames;
    std::unique_ptr<Window> m_Window;
    std::unique_ptr<Body> m_Body;
    std::unique_ptr<Selection> m_Selection;
};

} // namespace PavexTestBrowser
