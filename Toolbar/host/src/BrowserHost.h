#pragma once
// The browser host of the toolbar: a window with a band site (rows above
// the page) and a web view, whose objects implement the browser and
// document interfaces the toolbar calls (Platform/ComBrowser.h) over the
// real page.
//
//   HostBrowser     IWebBrowser2 of the window (an empty frame path) or of
//                   a frame, with the browser's events (DWebBrowserEvents2)
//                   fired from the view's load signals, and
//                   SID_SWebBrowserApp through IServiceProvider
//   HostDocument    IHTMLDocument2 and IOleContainer of the page or of a
//                   frame: domain, selection, parent window, body text
//                   ranges, the frames' browsers
//   HostBandSite    what a band sees of the host: its row's window, focus
//                   reports, and the browser
//
// The documents reach the page through one script, the host's shim
// (HostShim.js), which runs in the host's own script world, apart from the
// page's scripts. Every request is a JSON object handed to the shim as
// data; the shim answers JSON. A request waits for its answer in a local
// event loop for at most RequestTimeout() (5 s, or
// KYTO_BROWSER_HOST_TIMEOUT_MS); a page that does not answer, or a render
// process that ended, gives an error result (E_FAIL), and the host goes on.
//
// Text ranges keep a copy of their document's visible text, read when the
// range is made from the body or the selection, so finding, moving and
// comparing run in the host; markup, pasting, selecting and scrolling go to
// the page.

#include <Pavex/PavexBrowserObjects.h>
#include <Pavex/PavexComPtr.h>

#include <Platform/ComBrowser.h>
#include <Platform/ComConnectionPoints.h>

#include <QJsonObject>
#include <QJsonValue>
#include <QMainWindow>
#include <QPointer>
#include <QUrl>

#include <map>
#include <memory>
#include <string>
#include <vector>

class QWebEngineView;
class QVBoxLayout;

namespace VorskCOM {
class ConnectionPoint;
}

namespace KytoBrowserHost {

class BrowserHostWindow;
class HostDocument;
class HostBandSite;

using FramePath = std::vector<int>;

// The longest wait for the page's answer.
int RequestTimeoutMs();

class HostBrowser final : public Pavex::TBrowserObject<HostBrowser, Platform::IWebBrowser2,
                                                      Platform::IConnectionPointContainer, Platform::IServiceProvider> {
public:
    HostBrowser(BrowserHostWindow& window, FramePath path);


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

    Platform::HRESULT EnumConnectionPoints(Platform::IEnumConnectionPoints** points) override;
    Platform::HRESULT FindConnectionPoint(Platform::REFIID iid, Platform::IConnectionPoint** point) override;
    Platform::HRESULT QueryService(Platform::REFGUID service, Platform::REFIID iid, void** object) override;

    const FramePath& Path() const noexcept { return m_Path; }
    BrowserHostWindow* Window() const { return m_Window.data(); }
    // Fires an event to the connected sinks, the arguments in source order
    // (cleared afterwards).
    void Fire(Platform::DISPID id, std::vector<Platform::VARIANT> arguments = {});
    std::size_t SinkCount() const;

private:
    friend class Pavex::TBrowserObject<HostBrowser, Platform::IWebBrowser2, Platform::IConnectionPointContainer,
                                       Platform::IServiceProvider>;
    ~HostBrowser();

    QPointer<BrowserHostWindow> m_Window;
    FramePath m_Path;
    std::unique_ptr<VorskCOM::ConnectionPoint> m_Events;
};

class HostDocument final
    : public Pavex::TBrowserObject<HostDocument, Platform::IHTMLDocument2, Platform::IOleContainer> {
public:
    HostDocument(BrowserHostWindow& window, FramePath path);


    Platform::HRESULT get_mimeType(Platform::BSTR* description) override;
    Platform::HRESULT get_body(Platform::IHTMLElement** body) override;
    Platform::HRESULT get_domain(Platform::BSTR* domain) override;
    Platform::HRESULT get_selection(Platform::IHTMLSelectionObject** selection) override;
    Platform::HRESULT get_parentWindow(Platform::IHTMLWindow2** window) override;
    Platform::HRESULT EnumObjects(std::uint32_t flags, Platform::IEnumUnknown** objects) override;

    const FramePath& Path() const noexcept { return m_Path; }
    // A request to the shim about this document; false when the page gave
    // no answer, or an error.
    bool Request(QJsonObject request, QJsonValue& value);
    // The visible text, read again only when the page says it changed.
    bool CurrentText(std::shared_ptr<std::u16string>& text);
    // Forgets the text read (a new page).
    void ForgetText();
    BrowserHostWindow* Window() const { return m_Window.data(); }

    struct WindowObject;
    struct Body;
    struct Selection;

private:
    friend class Pavex::TBrowserObject<HostDocument, Platform::IHTMLDocument2, Platform::IOleContainer>;
    ~HostDocument();

    QPointer<BrowserHostWindow> m_Window;
    FramePath m_Path;
    std::unique_ptr<WindowObject> m_WindowObject;
    std::unique_ptr<Body> m_Body;
    std::unique_ptr<Selection> m_Selection;
    double m_TextVersion = -1;
    std::shared_ptr<std::u16string> m_Text;
};

// What a band of the host sees: its row, focus reports, the browser, and
// the host's band commands (CGID_KytoBandSite: a row of its own).
class HostBandSite final : public Platform::IOleWindow,
                           public Platform::IInputObjectSite,
                           public Platform::IOleCommandTarget,
                           public Platform::IServiceProvider {
public:
    HostBandSite(BrowserHostWindow& window, QWidget& row);

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    Platform::HRESULT GetWindow(Platform::HWND* window) override;
    Platform::HRESULT ContextSensitiveHelp(std::int32_t enterMode) override;
    Platform::HRESULT OnFocusChangeIS(Platform::IUnknown* object, std::int32_t focus) override;
    Platform::HRESULT Exec(const Platform::GUID* group, std::uint32_t command, std::uint32_t options,
                           Platform::VARIANT* in, Platform::VARIANT* out) override;
    Platform::HRESULT QueryService(Platform::REFGUID service, Platform::REFIID iid, void** object) override;

    Platform::IUnknown* Unknown() { return static_cast<Platform::IOleWindow*>(this); }
    int FocusReports() const noexcept { return m_FocusReports; }

private:
    ~HostBandSite();
    std::uint32_t m_References = 0;
    QPointer<BrowserHostWindow> m_Window;
    QPointer<QWidget> m_Row;
    int m_FocusReports = 0;
};

// One browser window.
class BrowserHostWindow final : public QMainWindow {
    Q_OBJECT

public:
    explicit BrowserHostWindow(QWidget* parent = nullptr);
    ~BrowserHostWindow() override;

    // A second window (for "navigate in a new window"); it frees itself when
    // closed. A window opened hidden waits for put_Visible.
    static BrowserHostWindow* OpenWindow(const QUrl& url, bool visible = true);
    // Every window open now.
    static std::vector<BrowserHostWindow*> Windows();
    // Called for every new window before it loads (the program adds its
    // bands there).
    static void SetNewWindowHook(std::function<void(BrowserHostWindow&)> hook);

    void Load(const QUrl& url);
    QWebEngineView& View() const noexcept { return *m_View; }
    QWidget& BandRows() const noexcept { return *m_BandRows; }
    HostBrowser& Browser() { return *BrowserFor({}); }
    Pavex::TComPtr<HostBrowser> BrowserFor(const FramePath& path);
    Pavex::TComPtr<HostDocument> DocumentFor(const FramePath& path);

    // Hosts a band: sets its site, places its window at the end of the last
    // line of bands and shows it. False when the band refuses.
    bool AddBand(Platform::IUnknown* band);
    std::size_t BandCount() const noexcept { return m_Bands.size(); }
    // Starts a new line of bands at the band of this row (the band's own
    // row); false when the row is no band's.
    bool PutOnOwnRow(QWidget* row);
    // The lines of bands, each the rows of its bands in order.
    std::vector<std::vector<QWidget*>> BandLines() const;
    // The band of a class (its IPersist class id), or null.
    Platform::IUnknown* BandOfClass(const Platform::CLSID& clsid) const;
    // Shows or hides the band of a class, creating it through the class
    // registry when it is to be shown and is not hosted yet.
    Platform::HRESULT ShowBandOfClass(const Platform::CLSID& clsid, bool show);
    // The band objects and their rows, in the order they were added.
    std::vector<std::pair<Platform::IUnknown*, QWidget*>> Bands() const;

    bool Loading() const noexcept { return m_Loading; }
    bool RenderProcessAlive() const noexcept { return m_RenderAlive; }
    // Runs the shim on a request; false without an answer in time.
    bool RunShim(const QJsonObject& request, QJsonValue& value);

signals:
    void loadDone(bool ok);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Band {
        Pavex::TComPtr<Platform::IUnknown> object;
        Pavex::TComPtr<HostBandSite> site;
        QPointer<QWidget> row;
    };
    void CloseBands();
    QWidget* NewBandLine(int index);
    void DropEmptyLines();
    void FireNavigation(Platform::DISPID id, const QUrl& url);

    QWebEngineView* m_View = nullptr;
    QWidget* m_BandRows = nullptr;
    QVBoxLayout* m_BandLayout = nullptr;
    std::map<FramePath, Pavex::TComPtr<HostBrowser>> m_Browsers;
    std::map<FramePath, Pavex::TComPtr<HostDocument>> m_Documents;
    std::vector<Band> m_Bands;
    bool m_Loading = false;
    bool m_RenderAlive = true;
    bool m_Closing = false;
};

} // namespace KytoBrowserHost
