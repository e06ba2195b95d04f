// The browser host on real pages in QtWebEngine, under a virtual X server:
// the find and highlight engine gives the same counts, order of found
// occurrences and span markup as on the headless stand-in, the selection
// moves across frames, the top-level browser and the domain are the
// window's, navigation events reach a band in order, and a page that never
// loads or a render process killed during a find ends with error results
// while the host goes on. Screenshots are written for review.

#include "BrowserHost.h"
#include "SiteServer.h"
#include "XServer.h"

#include <PavexWidgets/PavexBandForm.h>

#include <Pavex/PavexIETools.h>
#include <Pavex/WebBrowserExplorerBandForm.h>
#include <Pavex/WebBrowserFind2.h>

#include <PavexTestBrowser/PavexTestBrowser.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace BrowserHostTest {

using namespace Platform;
using KytoBrowserHost::BrowserHostWindow;
using Pavex::TComPtr;
using Pavex::TWebBrowserFind2;

const std::string PYTHON_DOC = "/usr/share/doc/python3.11/html";
const std::vector<Pavex::Color> COLORS = {0x00B2FDFF, 0x00BFBFFF, 0x00FFE6B8, 0x00E9BDFF, 0x00E8FFB7,
                                          0x00B4E7FF, 0x00FFBBE9, 0x00B7FFB6, 0x00FFB9BA, 0x00B5FFE5};

// The bound on each request to a page, for every test but that of hung pages.
constexpr const char* BUSY_MACHINE_TIMEOUT_MS = "60000";

HostTesting::XServer* g_XServer = nullptr;

class HostEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        g_XServer = new HostTesting::XServer();
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
        // A page answers the host's requests in milliseconds, but a render
        // process on a busy machine may take seconds: only the test of hung
        // pages wants the bound short.
        ::setenv("KYTO_BROWSER_HOST_TIMEOUT_MS", BUSY_MACHINE_TIMEOUT_MS, 1);
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        static int argc = 1;
        static char name[] = "KytoBrowserHostTests";
        static char* argv[] = {name, nullptr};
        if (g_XServer->Running())
            m_Application = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        delete m_Application;
        m_Application = nullptr;
        delete g_XServer;
        g_XServer = nullptr;
    }

private:
    QApplication* m_Application = nullptr;
};

[[maybe_unused]] ::testing::Environment* const ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new HostEnvironment);

using HostTesting::SiteServer;

class BrowserHost : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (g_XServer == nullptr || !g_XServer->Running())
            GTEST_SKIP() << "no virtual X server (Xvfb)";
        Pavex::SetContractHandler(&Pavex::ThrowingContractHandler);
        m_Window = new BrowserHostWindow();
        m_Window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_Window));
    }
    void TearDown() override { delete m_Window; }

    bool Load(BrowserHostWindow& window, const QUrl& url)
    {
        QSignalSpy done(&window, &BrowserHostWindow::loadDone);
        window.Load(url);
        return done.wait(60000) && done.takeFirst().at(0).toBool();
    }
    bool Load(const std::string& path) { return Load(*m_Window, QUrl::fromLocalFile(QString::fromStdString(path))); }

    // Saves a picture of the window for review; its path.
    std::string Screenshot(const std::string& name)
    {
        QApplication::processEvents();
        QTest::qWait(300);
        const QPixmap picture = m_Window->screen()->grabWindow(m_Window->winId());
        QDir().mkpath(QStringLiteral("screenshots"));
        const QString path = QDir::current().absoluteFilePath(QStringLiteral("screenshots/%1.png").arg(name.c_str()));
        picture.save(path);
        return path.toStdString();
    }

    BrowserHostWindow* m_Window = nullptr;
};

// The selected text of the find object's current document.
std::string SelectedText(TWebBrowserFind2& find)
{
    IHTMLDocument2* document = find.Document(find.CurrentDocument());
    TComPtr<IHTMLSelectionObject> selection;
    if (FAILED(document->get_selection(selection.Out())) || !selection)
        return "<no selection>";
    TComPtr<IDispatch> dispatch;
    if (FAILED(selection->createRange(dispatch.Out())))
        return "<no range>";
    TComPtr<IHTMLTxtRange> range = Pavex::QueryFor<IHTMLTxtRange>(dispatch.Get(), IID_IHTMLTxtRange);
    BSTR text = nullptr;
    if (!range || FAILED(range->get_text(&text)))
        return "<no text>";
    return NarrowToUtf8(Pavex::TakeBSTR(text));
}

// Every step of FindNext: the document and the occurrence selected.
std::vector<std::pair<int, std::string>> Steps(IWebBrowser2* browser, const std::vector<std::string>& words,
                                               std::uint32_t flags, std::size_t limit = 400)
{
    TWebBrowserFind2 find(browser);
    for (const std::string& word : words)
        find.Keywords().Add(word);
    find.Reset();
    find.SetSearchFlags(flags);
    std::vector<std::pair<int, std::string>> steps;
    while (steps.size() < limit && find.FindNext())
        steps.emplace_back(find.CurrentDocument(), SelectedText(find));
    return steps;
}

// The spans the highlight wrote in every document, in order.
std::vector<std::string> Spans(IWebBrowser2* browser)
{
    TWebBrowserFind2 find(browser);
    find.Reset();
    std::vector<std::string> spans;
    static const std::regex SPAN("<span style=\"color: #[0-9A-F]{6}; background:#[0-9A-F]{6} \">[^<]*</span>");
    for (int d = 0; d < find.DocumentCount(); ++d) {
        TComPtr<IHTMLElement> body;
        if (FAILED(find.Document(d)->get_body(body.Out())) || !body)
            continue;
        TComPtr<IHTMLBodyElement> element = Pavex::QueryFor<IHTMLBodyElement>(body.Get(), IID_IHTMLBodyElement);
        TComPtr<IHTMLTxtRange> range;
        element->createTextRange(range.Out());
        BSTR html = nullptr;
        range->get_htmlText(&html);
        const std::string markup = NarrowToUtf8(Pavex::TakeBSTR(html));
        for (std::sregex_iterator it(markup.begin(), markup.end(), SPAN), end; it != end; ++it)
            spans.push_back(it->str());
    }
    return spans;
}

struct PageCase {
    std::string path;
    std::vector<std::string> words;
    // The steps of FindNext compared (each costs the page a few requests).
    std::size_t steps = 400;
    // The address the host opens, when not the file's: the frames of a
    // site's page are in reach of the host, those of a local page are not.
    std::string address = {};
};

TEST_F(BrowserHost, FindAndHighlightAsOnTheStandIn)
{
    SiteServer frames(PAVEX_FRAMES);
    ASSERT_GT(frames.Port(), 0);
    std::vector<PageCase> pages = {
        {std::string(PAVEX_FRAMES) + "/top.html", {"art"}, 400, "http://127.0.0.1:" + std::to_string(frames.Port()) + "/top.html"},
        {std::string(HOST_TEST_DATA) + "/plain.html", {"art", "the"}}};
    // Pages of the Python documentation: one in CI, more under KYTO_SOAK=1.
    const bool soak = std::getenv("KYTO_SOAK") != nullptr && std::string(std::getenv("KYTO_SOAK")) == "1";
    if (std::filesystem::exists(PYTHON_DOC)) {
        pages.push_back({PYTHON_DOC + "/library/os.path.html", {"path", "return"}, soak ? 400u : 40u});
        if (soak) {
            pages.push_back({PYTHON_DOC + "/tutorial/introduction.html", {"python", "numbers"}});
            pages.push_back({PYTHON_DOC + "/library/string.html", {"string", "format", "the"}});
        }
    }
    for (const PageCase& page : pages) {
        const QUrl address = page.address.empty() ? QUrl::fromLocalFile(QString::fromStdString(page.path))
                                                  : QUrl(QString::fromStdString(page.address));
        ASSERT_TRUE(Load(*m_Window, address)) << page.path;
        auto standIn = PavexTestBrowser::TestBrowser::OpenFile(page.path);
        IWebBrowser2* host = &m_Window->Browser();
        for (const std::uint32_t flags : {10u, 11u, 24u}) {
            const auto expected = Steps(standIn.Get(), page.words, flags, page.steps);
            const auto found = Steps(host, page.words, flags, page.steps);
            EXPECT_EQ(found, expected) << page.path << " flags " << flags;
        }
        for (const bool wholeWords : {true, false}) {
            ASSERT_TRUE(Load(*m_Window, address));
            auto fresh = PavexTestBrowser::TestBrowser::OpenFile(page.path);
            TWebBrowserFind2 hostFind(host);
            TWebBrowserFind2 standInFind(fresh.Get());
            for (const std::string& word : page.words) {
                hostFind.Keywords().Add(word);
                standInFind.Keywords().Add(word);
            }
            const std::int32_t marked = hostFind.Highlight(0, COLORS, wholeWords, false);
            EXPECT_EQ(marked, standInFind.Highlight(0, COLORS, wholeWords, false)) << page.path;
            EXPECT_GT(marked, 0) << page.path;
            EXPECT_EQ(Spans(host), Spans(fresh.Get())) << page.path;
        }
    }
    std::cout << "highlighted page: " << Screenshot("highlighted-page") << std::endl;
}

TEST_F(BrowserHost, TheSelectionMovesAcrossFrames)
{
    SiteServer frames(PAVEX_FRAMES);
    ASSERT_GT(frames.Port(), 0);
    ASSERT_TRUE(Load(*m_Window, QUrl(QStringLiteral("http://127.0.0.1:%1/top.html").arg(frames.Port()))));
    TWebBrowserFind2 find(&m_Window->Browser());
    find.Keywords().Add("art");
    find.Reset();
    ASSERT_EQ(find.DocumentCount(), 3);
    find.SetSearchFlags(10);
    std::vector<int> documents;
    while (find.FindNext())
        documents.push_back(find.CurrentDocument());
    EXPECT_EQ(documents, (std::vector<int>{0, 0, 1, 1, 2}));
    EXPECT_EQ(SelectedText(find), "art");
    std::cout << "found occurrence: " << Screenshot("found-occurrence") << std::endl;
    find.SetSearchFlags(11);
    documents.clear();
    while (find.FindNext())
        documents.push_back(find.CurrentDocument());
    EXPECT_EQ(documents, (std::vector<int>{1, 0}));
}

// Every file is a place of its own: a local page's script reaches no frame
// of it, and neither does the host. The toolbar finds in the page alone,
// and the frames' documents answer errors.
TEST_F(BrowserHost, TheFramesOfALocalPageAreOutOfReach)
{
    ASSERT_TRUE(Load(std::string(PAVEX_FRAMES) + "/top.html"));
    TWebBrowserFind2 find(&m_Window->Browser());
    find.Keywords().Add("art");
    find.Reset();
    find.SetSearchFlags(10);
    std::vector<int> documents;
    while (find.FindNext())
        documents.push_back(find.CurrentDocument());
    EXPECT_EQ(documents, (std::vector<int>{0, 0}));
    TComPtr<IDispatch> dispatch;
    ASSERT_EQ(m_Window->BrowserFor({0})->get_Document(dispatch.Out()), S_OK);
    TComPtr<IHTMLDocument2> frame = Pavex::QueryFor<IHTMLDocument2>(dispatch.Get(), IID_IHTMLDocument2);
    TComPtr<IHTMLElement> body;
    EXPECT_EQ(frame->get_body(body.Out()), E_FAIL);
}

// From a local page the host goes to any address it is given, through the
// site's redirects (a folder's address without its slash).
TEST_F(BrowserHost, FromALocalPageTheHostGoesWhereItIsSent)
{
    ASSERT_TRUE(Load(std::string(HOST_TEST_DATA) + "/plain.html"));
    SiteServer server(std::string(PAVEX_FRAMES) + "/..");
    ASSERT_GT(server.Port(), 0);
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(server.Port());
    ASSERT_TRUE(Load(*m_Window, QUrl(site + "/frames")));
    EXPECT_EQ(m_Window->View().url().toString(), site + "/frames/");
    ASSERT_TRUE(Load(std::string(HOST_TEST_DATA) + "/plain.html"));
    const Pavex::TBStrArg address((site + "/frames/top.html").toStdU16String());
    QSignalSpy done(m_Window, &BrowserHostWindow::loadDone);
    ASSERT_EQ(m_Window->Browser().Navigate(address, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_TRUE(done.wait(60000));
    EXPECT_EQ(m_Window->View().url().toString(), site + "/frames/top.html");
}

TEST_F(BrowserHost, TopLevelBrowserAndDomain)
{
    ASSERT_TRUE(Load(std::string(PAVEX_FRAMES) + "/top.html"));
    TComPtr<KytoBrowserHost::HostBrowser> inner = m_Window->BrowserFor({0, 0});
    EXPECT_EQ(Pavex::TopLevelBrowser(inner.Get()).Get(), static_cast<IWebBrowser2*>(&m_Window->Browser()));
    EXPECT_EQ(Pavex::TopLevelBrowser(&m_Window->Browser()).Get(), static_cast<IWebBrowser2*>(&m_Window->Browser()));

    SiteServer server(HOST_TEST_DATA);
    ASSERT_GT(server.Port(), 0);
    ASSERT_TRUE(Load(*m_Window, QUrl(QStringLiteral("http://localhost:%1/plain.html").arg(server.Port()))));
    TComPtr<IDispatch> dispatch;
    ASSERT_EQ(m_Window->Browser().get_Document(dispatch.Out()), S_OK);
    TComPtr<IHTMLDocument2> document = Pavex::QueryFor<IHTMLDocument2>(dispatch.Get(), IID_IHTMLDocument2);
    BSTR domain = nullptr;
    ASSERT_EQ(document->get_domain(&domain), S_OK);
    EXPECT_EQ(NarrowToUtf8(Pavex::TakeBSTR(domain)), "localhost");
    BSTR url = nullptr;
    m_Window->Browser().get_LocationURL(&url);
    EXPECT_EQ(NarrowToUtf8(Pavex::TakeBSTR(url)), "http://localhost:" + std::to_string(server.Port()) + "/plain.html");
    std::int32_t state = 0;
    m_Window->Browser().get_ReadyState(&state);
    EXPECT_EQ(state, READYSTATE_COMPLETE);
}

class RecordingForm final : public PavexWidgets::TBandFormWidget {
public:
    std::vector<std::string> log;
    void BrowserConnected() override { log.push_back("connected"); }
};

class RecordingBand final : public Pavex::TWebBrowserExplorerBand {
public:
    void CreateBandForm(HWND parent, std::unique_ptr<Pavex::TBaseExplorerBandFrm>& form) override
    {
        auto created = std::make_unique<RecordingForm>();
        created->setWindowTitle(QStringLiteral("Recording"));
        created->resize(600, 22);
        created->SetParentWindow(parent);
        form = std::move(created);
    }
    HRESULT GetClassID(CLSID* id) override
    {
        *id = classId;
        return S_OK;
    }
    CLSID classId = IID_NULL;
    RecordingForm& Form() { return *static_cast<RecordingForm*>(GetBandForm()); }
};

TEST_F(BrowserHost, NavigationEventsReachTheBandInOrder)
{
    auto* band = new RecordingBand();
    band->AddRef();
    std::vector<std::string> events;
    band->OnBeforeNavigate2 = [&](Pavex::TWebBrowserExplorerBand&, VARIANT&, VARIANT& url, VARIANT&, VARIANT&, VARIANT&,
                                  VARIANT&, VARIANT&) { events.push_back("before"); (void)url; };
    band->OnDownloadBegin = [&](Pavex::TWebBrowserExplorerBand&, std::vector<VARIANT>&) { events.push_back("download begin"); };
    band->OnNavigateComplete2 = [&](Pavex::TWebBrowserExplorerBand&, VARIANT&, VARIANT& url) {
        events.push_back("navigated " + (url.vt == VT_BSTR ? std::filesystem::path(NarrowToUtf8(url.bstrVal)).filename().string()
                                                           : std::string("?")));
    };
    band->OnDocumentComplete = [&](Pavex::TWebBrowserExplorerBand&, VARIANT&, VARIANT&) { events.push_back("complete"); };
    band->OnDownloadComplete = [&](Pavex::TWebBrowserExplorerBand&, std::vector<VARIANT>&) {
        events.push_back("download complete");
    };
    ASSERT_TRUE(m_Window->AddBand(static_cast<IDeskBand*>(band)));
    EXPECT_EQ(band->Form().log, (std::vector<std::string>{"connected"}));
    EXPECT_TRUE(band->Form().isVisible());
    EXPECT_TRUE(m_Window->BandRows().isAncestorOf(&band->Form()));
    ASSERT_TRUE(Load(std::string(HOST_TEST_DATA) + "/plain.html"));
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 2),
              (std::vector<std::string>{"before", "download begin"}));
    EXPECT_EQ(std::vector<std::string>(events.end() - 3, events.end()),
              (std::vector<std::string>{"navigated plain.html", "complete", "download complete"}));
    std::cout << "band over a page: " << Screenshot("band-over-page") << std::endl;
    delete m_Window; // closes the band
    m_Window = nullptr;
    EXPECT_EQ(band->Browser(), nullptr);
    band->Release();
    m_Window = new BrowserHostWindow();
}

// The bands' lines: a band asks its site for a row of its own, and the
// browser shows and hides a band by its class id.
TEST_F(BrowserHost, BandsShareALineUntilOneAsksForItsOwnRow)
{
    std::vector<RecordingBand*> bands;
    for (std::uint32_t i = 0; i < 3; ++i) {
        auto* band = new RecordingBand();
        band->AddRef();
        band->classId = {0x5A0B0000u + i, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
        ASSERT_TRUE(m_Window->AddBand(static_cast<IDeskBand*>(band)));
        bands.push_back(band);
    }
    const auto rows = [&] {
        std::vector<std::vector<int>> lines;
        const auto hosted = m_Window->Bands();
        for (const auto& line : m_Window->BandLines()) {
            lines.emplace_back();
            for (QWidget* row : line)
                for (std::size_t i = 0; i < hosted.size(); ++i)
                    if (hosted[i].second == row)
                        lines.back().push_back(static_cast<int>(i));
        }
        return lines;
    };
    EXPECT_EQ(rows(), (std::vector<std::vector<int>>{{0, 1, 2}}));

    TComPtr<IOleCommandTarget> site = Pavex::QueryFor<IOleCommandTarget>(bands[1]->Site(), IID_IOleCommandTarget);
    ASSERT_TRUE(site);
    EXPECT_EQ(site->Exec(&IID_NULL, BANDSITE_CMDID_OWN_ROW, 0, nullptr, nullptr), OLECMDERR_E_UNKNOWNGROUP);
    EXPECT_EQ(site->Exec(&CGID_KytoBandSite, 99, 0, nullptr, nullptr), OLECMDERR_E_NOTSUPPORTED);
    EXPECT_EQ(site->Exec(&CGID_KytoBandSite, BANDSITE_CMDID_OWN_ROW, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(rows(), (std::vector<std::vector<int>>{{0}, {1, 2}}));
    // Asked again, it starts its line already.
    EXPECT_EQ(site->Exec(&CGID_KytoBandSite, BANDSITE_CMDID_OWN_ROW, 0, nullptr, nullptr), S_OK);
    EXPECT_EQ(rows(), (std::vector<std::vector<int>>{{0}, {1, 2}}));

    // ShowBrowserBar by class id: hides and shows the band's row.
    char16_t text[40] = {};
    StringFromGUID2(bands[2]->classId, text, 40);
    VARIANT clsid;
    clsid.vt = VT_BSTR;
    clsid.bstrVal = SysAllocString(text);
    VARIANT show;
    show.vt = VT_BOOL;
    show.boolVal = VARIANT_FALSE;
    EXPECT_EQ(m_Window->Browser().ShowBrowserBar(&clsid, &show, nullptr), S_OK);
    EXPECT_FALSE(m_Window->Bands()[2].second->isVisible());
    EXPECT_FALSE(bands[2]->Form().isVisible());
    show.boolVal = VARIANT_TRUE;
    EXPECT_EQ(m_Window->Browser().ShowBrowserBar(&clsid, &show, nullptr), S_OK);
    EXPECT_TRUE(m_Window->Bands()[2].second->isVisible());
    EXPECT_TRUE(bands[2]->Form().isVisible());
    EXPECT_EQ(m_Window->BandCount(), 3u);
    // A class not hosted: hiding it is nothing; a bad class id is refused.
    SysFreeString(clsid.bstrVal);
    clsid.bstrVal = SysAllocString(u"{5A0B00FF-1111-2222-0102-030405060708}");
    show.boolVal = VARIANT_FALSE;
    EXPECT_EQ(m_Window->Browser().ShowBrowserBar(&clsid, &show, nullptr), S_OK);
    SysFreeString(clsid.bstrVal);
    clsid.bstrVal = SysAllocString(u"not a class");
    EXPECT_EQ(m_Window->Browser().ShowBrowserBar(&clsid, &show, nullptr), E_INVALIDARG);
    SysFreeString(clsid.bstrVal);
    EXPECT_EQ(m_Window->BandCount(), 3u);

    delete m_Window;
    m_Window = new BrowserHostWindow();
    for (RecordingBand* band : bands)
        band->Release();
}

TEST_F(BrowserHost, HungPagesAndKilledRendersEndWithErrors)
{
    ::setenv("KYTO_BROWSER_HOST_TIMEOUT_MS", "1500", 1);
    SiteServer hung("", true);
    ASSERT_GT(hung.Port(), 0);
    m_Window->Load(QUrl(QStringLiteral("http://127.0.0.1:%1/never.html").arg(hung.Port())));
    QTest::qWait(200);
    QElapsedTimer clock;
    clock.start();
    TWebBrowserFind2 find(&m_Window->Browser());
    find.Keywords().Add("art");
    find.Reset();
    find.SetSearchFlags(10);
    EXPECT_FALSE(find.FindNext());
    EXPECT_EQ(find.Highlight(0, COLORS, true, false), 0);
    VARIANT_BOOL busy = VARIANT_FALSE;
    m_Window->Browser().get_Busy(&busy);
    EXPECT_NE(busy, VARIANT_FALSE);
    EXPECT_LT(clock.elapsed(), 60000);

    // A render process killed during a find.
    ASSERT_TRUE(Load(std::string(HOST_TEST_DATA) + "/plain.html"));
    TWebBrowserFind2 killed(&m_Window->Browser());
    killed.Keywords().Add("art");
    killed.Reset();
    ASSERT_GT(killed.DocumentCount(), 0);
    const qint64 pid = m_Window->View().page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    QSignalSpy terminated(m_Window->View().page(), &QWebEnginePage::renderProcessTerminated);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    clock.restart();
    killed.SetSearchFlags(10);
    int found = 0;
    while (found < 10 && killed.FindNext())
        ++found;
    EXPECT_LT(found, 10);
    EXPECT_LT(clock.elapsed(), 60000);
    // The host goes on: the next page loads, once the host has seen the
    // render end (on a busy machine the finds may end by their bound before
    // it has; a load begun then may fail with the dead render).
    ASSERT_TRUE(terminated.count() > 0 || terminated.wait(60000));
    ASSERT_TRUE(Load(std::string(HOST_TEST_DATA) + "/plain.html"));
    TWebBrowserFind2 again(&m_Window->Browser());
    again.Keywords().Add("art");
    EXPECT_GT(again.Highlight(0, COLORS, true, false), 0);
    ::setenv("KYTO_BROWSER_HOST_TIMEOUT_MS", BUSY_MACHINE_TIMEOUT_MS, 1);
}

TEST_F(BrowserHost, TheShimTakesRequestsAsData)
{
    ASSERT_TRUE(Load(std::string(HOST_TEST_DATA) + "/plain.html"));
    // A keyword made of script is only ever searched for, never run.
    TWebBrowserFind2 find(&m_Window->Browser());
    find.Keywords().Add("\"); window.__kytoShim = null; document.title = \"owned");
    find.Keywords().Add("</span><img src=x onerror=alert(1)>");
    EXPECT_EQ(find.Highlight(0, COLORS, false, false), 0);
    EXPECT_EQ(m_Window->View().title(), QStringLiteral("Plain"));
    TWebBrowserFind2 after(&m_Window->Browser());
    after.Keywords().Add("art");
    EXPECT_GT(after.Highlight(0, COLORS, true, false), 0);
    // A request the shim does not know is an error, not code.
    QJsonValue value;
    EXPECT_FALSE(m_Window->RunShim(QJsonObject{{"op", "alert(1)"}, {"path", QJsonArray()}}, value));
}

} // namespace BrowserHostTest
