// The toolbar's band, window and widgets on the offscreen platform, sited
// in a recording band site over the headless browser: the widgets built
// from definitions, the actions, the band's information, the own row and
// the Initialized setting, hiding and showing, and the about box.

#include "../ToolbarTestSupport.h"

#include <ZorvoExplorerToolbar/ToolbarWidgetConfigWrappers.h>
#include <ZorvoExplorerToolbar/Toolbar_Band.h>
#include <ZorvoExplorerToolbar/Toolbar_Config.h>
#include <ZorvoExplorerToolbar/Toolbar_Form.h>
#include <ZorvoExplorerToolbar/Toolbar_Ids.h>
#include <ZorvoExplorerToolbar/Toolbar_Prompt.h>
#include <ZorvoExplorerToolbar/Toolbar_Timers.h>

#include <PavexTestBrowser/PavexTestBrowser.h>

#include <PavexWidgets/PavexAboutForm.h>
#include <PavexWidgets/PavexBandForm.h>
#include <PavexWidgets/PavexLightBars.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <string>
#include <vector>

namespace ToolbarWindowTest {

using namespace Platform;
using namespace Toolbar;
using PavexTestBrowser::TestBrowser;
using S = Settings::TToolbarConfigSystemSection;
using GS = Settings::TToolbarConfigGlobalSystemSection;

// Gives the whole run one QApplication, which Qt needs before a widget can exist. GoogleTest calls
// SetUp before the first test and TearDown after the last one.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A platform already chosen in the environment wins. The variable has to be set before the
        // QApplication is constructed, because the constructor loads the platform plugin.
        if (std::getenv("QT_QPA_PLATFORM") == nullptr)
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Static because QApplication keeps a reference to argc and uses the argv data for as long
        // as it lives, which is longer than this call.
        static int argc = 1;
        static char name[] = "ZorvoExplorerToolbarWindowTests";
        static char* argv[] = {name, nullptr};
        m_Application = new QApplication(argc, argv);
    }
    void TearDown() override
    {
        // Deleted here, while main is still running, rather than left to the destruction of static
        // objects.
        delete m_Application;
        m_Application = nullptr;
    }

private:
    QApplication* m_Application = nullptr;
};

// The initializer registers the environment before main starts the tests. GoogleTest takes
// ownership of the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const ENVIRONMENT = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

// Answers at once instead of opening a modal box, which would block the test, and keeps each text
// in order for the checks.
class RecordingPrompt final : public IPrompt {
public:
    TPromptAnswer Show(HWND, TPromptIcon, TPromptButtons buttons, const std::string&, const std::string& text) override
    {
        texts.push_back(text);
        // A yes/no question is declined; the other button sets get Ok.
        return buttons == TPromptButtons::YesNo ? TPromptAnswer::No : TPromptAnswer::Ok;
    }
    std::vector<std::string> texts;
};

// The band site: the window the band's form lives in, the browser, and
// the own-row requests.
class Site final : public IOleWindow, public IInputObjectSite, public IOleCommandTarget, public IServiceProvider {
public:
    // Holds both without owning them or adding a COM reference, so the widget and the browser must
    // outlive the site.
    Site(QWidget& widget, TestBrowser* browser) : m_Widget(widget), m_Browser(browser) {}
    // Each interface needs the pointer of its own base class, hence the separate casts. IUnknown
    // is a base of all four, so it is answered through IOleWindow, which also gives the object one
    // stable identity. The out pointer is cleared first, so an unknown interface leaves null
    // behind. No AddRef is needed because the counts below are constants.
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        if (iid == IID_IUnknown || iid == IID_IOleWindow)
            *object = static_cast<IOleWindow*>(this);
        else if (iid == IID_IInputObjectSite)
            *object = static_cast<IInputObjectSite*>(this);
        else if (iid == IID_IOleCommandTarget)
            *object = static_cast<IOleCommandTarget*>(this);
        else if (iid == IID_IServiceProvider)
            *object = static_cast<IServiceProvider*>(this);
        else
            return E_NOINTERFACE;
        return S_OK;
    }
    // Fixed counts: the fixture's unique_ptr decides the lifetime, so a Release by the band never
    // deletes the site.
    std::uint32_t AddRef() override { return 2; }
    std::uint32_t Release() override { return 1; }
    HRESULT GetWindow(HWND* window) override
    {
        *window = PavexWidgets::TBandFormWidget::HandleOf(&m_Widget);
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(std::int32_t) override { return E_NOTIMPL; }
    HRESULT OnFocusChangeIS(IUnknown*, std::int32_t) override { return S_OK; }
    HRESULT Exec(const GUID* group, std::uint32_t command, std::uint32_t, VARIANT*, VARIANT*) override
    {
        // The group may be null, which in OLE means the standard commands, so it is tested before
        // it is dereferenced.
        if (group != nullptr && *group == CGID_KytoBandSite && command == BANDSITE_CMDID_OWN_ROW) {
            ++ownRows;
            return S_OK;
        }
        return OLECMDERR_E_UNKNOWNGROUP;
    }
    HRESULT QueryService(REFGUID service, REFIID iid, void** object) override
    {
        // The browser is the one service offered. With no browser the request fails in the same
        // way as an unknown service; otherwise the browser's own QueryInterface answers and does
        // the reference counting.
        if (service != SID_SWebBrowserApp || m_Browser == nullptr)
            return E_NOINTERFACE;
        return m_Browser->QueryInterface(iid, object);
    }
    // The number of own-row requests received; the row tests compare it with 0 or 1.
    int ownRows = 0;

private:
    QWidget& m_Widget;
    TestBrowser* m_Browser;
};

// The searches below depend on this text. Counted from 0, "Python" stands at 0 and 33, and "path"
// at 7 (inside "paths"), 18 and 40.
const char* const PAGE = "<html><body><p>Python paths: the path module. A Python path.</p></body></html>";

// Sets up the prompt, the clock, a browser with PAGE loaded and the site, but no band: a test
// first stores the settings it needs and then calls Open. After that, form and the wrapper helpers
// can be used.
class ToolbarWindow : public ToolbarTesting::RegistryFixture {
protected:
    ToolbarWindow()
    {
        // The prompt and the clock are installed globally before a band exists, so the band's
        // message boxes and timers use the test's objects from the start.
        SetPrompt(&prompt);
        SetToolbarClock(&clock);
        // The address has a folder, a file and a query, which gives the "up" action something to
        // strip.
        browser = TestBrowser::OpenHtml(PAGE, "", "http://docs.example/library/os.html?x=1");
        host.resize(800, 30);
        host.show();
        site = std::make_unique<Site>(host, browser.Get());
    }
    ~ToolbarWindow() override
    {
        // The band is closed, unsited and released while the site, browser, clock and prompt are
        // still alive. The pointer is null when the test has already let go of its band or never
        // got one.
        if (band != nullptr) {
            band->CloseDW(0);
            band->SetSite(nullptr);
            band->Release();
        }
        // Cleared only after the band is gone, so no global is left pointing at a member of a
        // destroyed fixture.
        SetToolbarClock(nullptr);
        SetPrompt(nullptr);
    }
    // A band over the definition (none for an empty text), sited and shown.
    void Open(const std::string& definition)
    {
        if (!definition.empty()) {
            const std::string path = m_Folder.File("toolbar.xml");
            // The temporary stream is closed at the end of this statement, so the definition is
            // completely written before the band reads it.
            std::ofstream(path) << definition;
            Settings::ToolbarSettings().GlobalSystem().SetString(GS::ConfigPath, path);
        } else {
            // Names a file that is never created, which leads the band into its error display.
            Settings::ToolbarSettings().GlobalSystem().SetString(GS::ConfigPath, m_Folder.File("missing.xml"));
        }
        void* object = nullptr;
        ASSERT_EQ(TToolbarBand::CreateInstance(IID_IDeskBand, &object), S_OK);
        // CreateInstance returned an IDeskBand pointer as void*, so it must first be cast back to
        // exactly that type; going straight to the band class could give a wrong address.
        band = static_cast<TToolbarBand*>(static_cast<IDeskBand*>(object));
        // Site reaches IUnknown through four bases, so the conversion has to name one of them to
        // be unambiguous.
        ASSERT_EQ(band->SetSite(static_cast<IOleWindow*>(site.get())), S_OK);
        ASSERT_EQ(band->ShowDW(1), S_OK);
        form = static_cast<TToolbarFrm*>(band->GetBandForm());
        ASSERT_NE(form, nullptr);
        // Delivers the queued show and layout events, so that positions and sizes are settled
        // before a test reads them.
        QApplication::processEvents();
    }
    std::vector<std::unique_ptr<TToolbarVisualItemWrapper>> const& Wrappers() const
    {
        return form->Builder()->Wrappers();
    }
    template <class T>
    T& Wrapper(std::size_t index)
    {
        // The index is the item's place in the definition, with separators counted. An index past
        // the end makes at() throw, which GoogleTest reports as a failure.
        auto* wrapper = dynamic_cast<T*>(Wrappers().at(index).get());
        EXPECT_NE(wrapper, nullptr) << index;
        return *wrapper;
    }
    QComboBox& Combo(std::size_t index) { return *Wrapper<TToolbarComboBoxWrapper>(index).ComboBox(); }
    // Types the text and presses Enter.
    static void Enter(QComboBox& box, const QString& text)
    {
        box.setEditText(text);
        // An editable box takes its keys in its line edit; a fixed list has none, so there the box
        // itself gets the key. The cast gives both branches one pointer type.
        QTest::keyClick(box.lineEdit() != nullptr ? static_cast<QWidget*>(box.lineEdit()) : &box, Qt::Key_Return);
    }
    std::vector<std::u16string> Navigations() const
    {
        std::vector<std::u16string> urls;
        for (const auto& navigation : browser->navigations)
            urls.push_back(navigation.url);
        return urls;
    }

    // Members are destroyed in reverse order, so the site goes before the host widget and the
    // browser it refers to. Keep them declared in this order.
    RecordingPrompt prompt;
    // Time moves only when a test calls Advance, so timers fire at known points and without
    // waiting.
    Pavex::TManualTimerClock clock;
    Pavex::TComPtr<TestBrowser> browser;
    QWidget host;
    std::unique_ptr<Site> site;
    // Holds the reference from CreateInstance; whoever releases it early must set it to null, or
    // the destructor would release it again.
    TToolbarBand* band = nullptr;
    // Obtained from the band in Open and not deleted here.
    TToolbarFrm* form = nullptr;
};

// Both texts are inserted without escaping, so they must already be valid XML.
std::string Definition(const std::string& items, const std::string& caption = "Docs")
{
    return "<?xml version=\"1.0\"?><explorertoolbar caption=\"" + caption + "\">" + items + "</explorertoolbar>";
}

const std::string BUTTON_A = "<visualitem type=\"button\" name=\"a\"><caption>A</caption></visualitem>";
const std::string BUTTON_B = "<visualitem type=\"button\" name=\"b\"><caption>B</caption></visualitem>";
const std::string SEPARATOR = "<visualitem type=\"separator\" name=\"s\"/>";
// The box keeps at most three history values. Its action receives the box's own text, since
// %query% names the box itself.
const std::string QUERY = "<visualitem type=\"combobox\" name=\"query\"><width>120</width><maxlistvalue>3</maxlistvalue>"
                          "<action type=\"highlight\"><parameter value=\"%query%\"/></action></visualitem>";

// The items have the indices 0 A, 1 B, 2 separator, 3 A, 4 combo box, 5 B. Items 0 to 3 share the
// first bar, which item 0 owns; the combo box ends that run, so item 5 starts a new bar and owns
// it.
TEST_F(ToolbarWindow, ButtonsShareABarUntilAComboBox)
{
    Open(Definition(BUTTON_A + BUTTON_B + SEPARATOR + BUTTON_A + QUERY + BUTTON_B));
    ASSERT_EQ(Wrappers().size(), 6u);
    auto* bar = Wrapper<TToolbarButtonWrapper>(0).Bar();
    for (std::size_t i : {1u, 2u, 3u})
        EXPECT_EQ(dynamic_cast<TToolbarVisualItemWrapperOnLightbar&>(*Wrappers()[i]).Bar(), bar) << i;
    EXPECT_TRUE(Wrapper<TToolbarButtonWrapper>(0).OwnsBar());
    EXPECT_FALSE(Wrapper<TToolbarButtonWrapper>(1).OwnsBar());
    auto& last = Wrapper<TToolbarButtonWrapper>(5);
    EXPECT_NE(last.Bar(), bar);
    EXPECT_TRUE(last.OwnsBar());
    QComboBox& box = Combo(4);
    // The widgets stand side by side without a gap: each one starts where the one before it ends.
    EXPECT_EQ(box.x(), bar->x() + bar->width());
    EXPECT_EQ(last.Bar()->x(), box.x() + box.width());
    EXPECT_EQ(box.height(), TOOLBAR_ROW_HEIGHT);
    // The bar is as tall as its tallest button (the light bar's own rule).
    EXPECT_GE(bar->height(), TOOLBAR_ROW_HEIGHT - 2);
}

TEST_F(ToolbarWindow, AMenuButtonRunsOnlyItsEntries)
{
    Open(Definition("<visualitem type=\"button\" name=\"more\"><caption>More</caption><menu>"
                    "<item name=\"i1\"><caption>One</caption><action type=\"navigate\">"
                    "<parameter value=\"http://one.example/\"/></action></item>"
                    "<item name=\"i2\"><caption>Two</caption><action type=\"navigate\">"
                    "<parameter value=\"http://two.example/\"/></action></item>"
                    "<item name=\"i3\"><caption>Three</caption></item></menu></visualitem>"));
    auto& wrapper = Wrapper<TToolbarButtonWrapper>(0);
    // A button with a menu gets three spaces appended to its caption.
    EXPECT_EQ(wrapper.Button()->Caption(), QStringLiteral("More   "));
    EXPECT_EQ(wrapper.Button()->ButtonStyle(), Pavex::TLightButtonStyle::bsDropDown);
    ASSERT_NE(wrapper.Menu(), nullptr);
    ASSERT_EQ(wrapper.Menu()->actions().size(), 3);
    // Clicking the button itself navigates nowhere; triggering the second entry then runs that
    // entry's action alone.
    wrapper.Button()->Click();
    EXPECT_TRUE(browser->navigations.empty());
    wrapper.Menu()->actions().at(1)->trigger();
    EXPECT_EQ(Navigations(), (std::vector<std::u16string>{u"http://two.example/"}));
}

TEST_F(ToolbarWindow, ComboBoxStylesAndHistories)
{
    Open(Definition(
        "<visualitem type=\"combobox\" name=\"fixed\"><width>80</width><item name=\"x\"><caption>X</caption></item>"
        "<item name=\"y\"><caption>Y</caption></item><action type=\"navigate\"/></visualitem>"
        "<visualitem type=\"combobox\" name=\"plain\"><addvaluetolist>0</addvaluetolist></visualitem>" +
        QUERY +
        "<visualitem type=\"combobox\" name=\"typo\"><width>50</width><action type=\"higlight\"/></visualitem>"));
    // The style follows from the definition: fixed items give a closed list, no items with
    // addvaluetolist 0 a plain edit, and the remaining two an editable list. A box without a width
    // element ends up 0 wide.
    struct Case {
        std::size_t index;
        TToolbarComboBoxWrapper::TStyle style;
        int width;
    } cases[] = {{0, TToolbarComboBoxWrapper::TStyle::DropDownList, 80},
                 {1, TToolbarComboBoxWrapper::TStyle::Simple, 0},
                 {2, TToolbarComboBoxWrapper::TStyle::DropDown, 120},
                 {3, TToolbarComboBoxWrapper::TStyle::DropDown, 50}};
    for (const Case& c : cases) {
        EXPECT_EQ(Wrapper<TToolbarComboBoxWrapper>(c.index).Style(), c.style) << c.index;
        EXPECT_EQ(Combo(c.index).width(), c.width) << c.index;
    }
    EXPECT_EQ(Combo(0).count(), 2);
    // Enter on a fixed list stores nothing in the history.
    QTest::keyClick(&Combo(0), Qt::Key_Return);
    EXPECT_TRUE(Settings::ToolbarSettings().VisualItems().ReadHistory("fixed").empty());

    QComboBox& query = Combo(2);
    Enter(query, QStringLiteral("Foo"));
    Enter(query, QStringLiteral("foo"));
    // Entries that differ only in case count as the same value, and the latest spelling replaces
    // the older one.
    EXPECT_EQ(Settings::ToolbarSettings().VisualItems().ReadHistory("query"), (std::vector<std::string>{"foo"}));
    for (const char* text : {"b", "c", "d"})
        Enter(query, QString::fromLatin1(text));
    // The newest value comes first and the limit is three: "foo" becomes b, foo, then c, b, foo,
    // and adding d pushes "foo" out.
    EXPECT_EQ(Settings::ToolbarSettings().VisualItems().ReadHistory("query"),
              (std::vector<std::string>{"d", "c", "b"}));
    EXPECT_EQ(query.count(), 3);
    EXPECT_EQ(query.itemText(0), QStringLiteral("d"));

    // A misspelt action runs nothing; the box still records its text.
    Enter(Combo(3), QStringLiteral("kept"));
    EXPECT_EQ(Settings::ToolbarSettings().VisualItems().ReadHistory("typo"), (std::vector<std::string>{"kept"}));
    // This also covers the Enter on the fixed list above, whose navigate action has no parameter.
    EXPECT_TRUE(browser->navigations.empty());
}

TEST_F(ToolbarWindow, KeywordButtonsFollowTheQuery)
{
    Open(Definition(QUERY + "<visualitem type=\"KeywordBtns\" name=\"words\"><image>1</image>"
                            "<action type=\"findkeyword\"><parameter value=\"%query%\"/></action></visualitem>"));
    auto& words = Wrapper<TToolbarKeywordBtnsWrapper>(1);
    // Typing alone creates no buttons; they appear when the timer next fires and reads the query.
    Combo(0).setEditText(QStringLiteral("Python a path python \"the path\""));
    EXPECT_TRUE(words.Buttons().empty());
    clock.Advance(TToolbarKeywordBtnsWrapper::TIMER_INTERVAL);
    std::vector<QString> captions;
    for (auto* button : words.Buttons())
        captions.push_back(button->Caption());
    // Six words give three buttons: "a" is dropped, the second "python" repeats the first in
    // another case, and the quoted words stay together as one keyword.
    EXPECT_EQ(captions, (std::vector<QString>{"Python", "path", "the path"}));
    EXPECT_GT(words.GetWidth(), 0);
    // Clicking one finds it in the page.
    words.Buttons().at(1)->Click();
    ASSERT_NE(form->Find(), nullptr);
    // The second button searches for "path", so the selection is four characters long.
    EXPECT_EQ(browser->Document().SelectionEnd() - browser->Document().SelectionStart(), 4u);
    // The same text again rebuilds nothing.
    auto* first = words.Buttons().at(0);
    clock.Advance(TToolbarKeywordBtnsWrapper::TIMER_INTERVAL);
    EXPECT_EQ(words.Buttons().at(0), first);
}

TEST_F(ToolbarWindow, NoDefinitionShowsOnlyTheErrorText)
{
    Open("");
    EXPECT_EQ(band->Definition(), nullptr);
    EXPECT_TRUE(Wrappers().empty());
    ASSERT_NE(form->Builder()->ErrorMsg(), nullptr);
    EXPECT_EQ(form->Builder()->ErrorMsg()->text().toStdString(), CONFIG_ERROR_TEXT);
    EXPECT_FALSE(form->Builder()->ErrorMsg()->isEnabled());
    DESKBANDINFO info{};
    info.dwMask = DBIM_TITLE | DBIM_MINSIZE | DBIM_MODEFLAGS;
    // A value other than the expected one, so the check below proves that GetBandInfo really wrote
    // the flags.
    info.dwModeFlags = 7;
    ASSERT_EQ(band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info), S_OK);
    EXPECT_EQ(std::u16string(info.wszTitle), u"Zorvo Explorer Toolbar");
    EXPECT_EQ(info.ptMinSize.x, 296);
    EXPECT_EQ(info.ptMinSize.y, 22);
    EXPECT_EQ(info.dwModeFlags, DBIMF_NORMAL);
    CLSID id{};
    EXPECT_EQ(band->GetClassID(&id), S_OK);
    EXPECT_EQ(id, CLSID_ExplorerToolbar);
}

TEST_F(ToolbarWindow, ALongCaptionIsCut)
{
    Open(Definition(BUTTON_A, std::string(300, 'c')));
    DESKBANDINFO info{};
    info.dwMask = DBIM_TITLE;
    ASSERT_EQ(band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info), S_OK);
    // The title array holds 256 characters including the terminating zero, so 255 of the 300
    // remain.
    EXPECT_EQ(std::u16string(info.wszTitle), std::u16string(255, u'c'));
}

// The indices used below are 0 query, 1 go, 2 new, 3 script, 4 data, 5 up, 6 find and 7 next.
TEST_F(ToolbarWindow, Actions)
{
    Open(Definition(QUERY +
                    "<visualitem type=\"button\" name=\"go\"><action type=\"navigate\"><parameter value=\"http://s.example/q?q=\"/>"
                    "<parameter value=\"%query%\"/></action></visualitem>"
                    "<visualitem type=\"button\" name=\"new\"><action type=\"navigatenewwindow\">"
                    "<parameter value=\"https://n.example/\"/></action></visualitem>"
                    "<visualitem type=\"button\" name=\"script\"><action type=\"navigate\">"
                    "<parameter value=\"javascript:alert(1)\"/></action></visualitem>"
                    "<visualitem type=\"button\" name=\"data\"><action type=\"navigatenewwindow\">"
                    "<parameter value=\"data:text/html,x\"/></action></visualitem>"
                    "<visualitem type=\"button\" name=\"up\"><action type=\"up\"/></visualitem>"
                    "<visualitem type=\"button\" name=\"find\"><action type=\"findkeyword\">"
                    "<parameter value=\"path\"/></action></visualitem>"
                    "<visualitem type=\"button\" name=\"next\"><action type=\"nextkeyword\">"
                    "<parameter value=\"%query%\"/></action></visualitem>"));
    // The text is set without Enter, so the box's highlight action does not run yet.
    Combo(0).setEditText(QStringLiteral("a b&c"));
    for (std::size_t i = 1; i <= 4; ++i)
        Wrapper<TToolbarButtonWrapper>(i).Button()->Click();
    // Four clicks give two navigations, because the javascript: and data: addresses are not
    // followed. The parameters are joined; the fixed part stays as written, while the query's text
    // is percent-encoded, so "a b&c" becomes a%20b%26c.
    EXPECT_EQ(Navigations(), (std::vector<std::u16string>{u"http://s.example/q?q=a%20b%26c", u"https://n.example/"}));
    EXPECT_EQ(browser->navigations.at(1).flags, navOpenInNewWindow);

    // "up": the parent address; at the top the message.
    Wrapper<TToolbarButtonWrapper>(5).Button()->Click();
    // The query string and the last path segment are removed: /library/os.html?x=1 becomes
    // /library.
    EXPECT_EQ(Navigations().back(), u"http://docs.example/library");
    // The address is set by hand to the root of the host, where "up" shows the message.
    browser->locationURL = u"http://docs.example/";
    Wrapper<TToolbarButtonWrapper>(5).Button()->Click();
    EXPECT_EQ(prompt.texts, (std::vector<std::string>{"You are already at the top level."}));

    // Highlighted keywords, then "findkeyword" backwards with Shift: the
    // keywords prepared before stay.
    Enter(Combo(0), QStringLiteral("Python"));
    // Pressing Enter ran the highlight action, which created the find object and wrapped the
    // matches in span elements.
    ASSERT_NE(form->Find(), nullptr);
    EXPECT_NE(browser->Document().Html().find(u"<span"), std::u16string::npos);
    EXPECT_EQ(form->Find()->Keywords().Count(), 1);
    // Replaces the form's query for the Shift key, so no real key has to be held down.
    form->ShiftDown = [] { return true; };
    Wrapper<TToolbarButtonWrapper>(6).Button()->Click();
    // The backward direction applies to that one search: afterwards the flag is clear again, and
    // the keyword list still holds "Python" although "path" was searched.
    EXPECT_EQ(form->Find()->SearchFlags() & Pavex::TWebBrowserFind2::sfBackward, 0u);
    ASSERT_EQ(form->Find()->Keywords().Count(), 1);
    EXPECT_EQ(form->Find()->Keywords()[0], "Python");
    const std::size_t found = browser->Document().SelectionStart();
    // Backwards from the end: the last "path" of the page.
    EXPECT_EQ(browser->Document().Text().substr(found, 4), u"path");
    // Of the matches at 7, 18 and 40, the backward search picks 40.
    EXPECT_EQ(browser->Document().Text().rfind(u"path"), found);
    // "nextkeyword" prepares the query's keywords when they changed.
    // "nextkeyword" searches on from the selection: from none, the first
    // "Python", then the second.
    browser->Document().Select(0, 0);
    Wrapper<TToolbarButtonWrapper>(7).Button()->Click();
    EXPECT_EQ(form->LastKeywordText(), "Python");
    EXPECT_EQ(browser->Document().SelectionStart(), 0u);
    Wrapper<TToolbarButtonWrapper>(7).Button()->Click();
    // Searching from 1 skips the match at 0, so the expected start is 33. ShiftDown still returns
    // true here, yet the step goes forward.
    EXPECT_EQ(browser->Document().Text().find(u"Python", 1), browser->Document().SelectionStart());
}

TEST_F(ToolbarWindow, TheFirstWindowTakesItsOwnRowAndAMoveSetsInitialized)
{
    Open(Definition(BUTTON_A));
    EXPECT_TRUE(form->InitTimer().Enabled());
    clock.Advance(TToolbarFrm::INIT_TIMER_INTERVAL);
    EXPECT_EQ(site->ownRows, 1);
    EXPECT_TRUE(form->RowPlaced());
    // The page is complete: the timer waits for the next navigation.
    EXPECT_FALSE(form->InitTimer().Enabled());
    // Asking for the row does not mark the toolbar as initialized; the move of the form below
    // does.
    EXPECT_FALSE(Settings::ToolbarSettings().System().GetBoolean(S::Initialized));
    form->move(form->x() + 5, form->y());
    EXPECT_TRUE(Settings::ToolbarSettings().System().GetBoolean(S::Initialized));
    // A navigation starts the timer again.
    VARIANT none;
    VariantInit(&none);
    // Both event arguments are empty variants; the event alone is enough to restart the timer.
    browser->Fire(DISPID_NAVIGATECOMPLETE2, {none, none});
    EXPECT_TRUE(form->InitTimer().Enabled());
    clock.Advance(TToolbarFrm::INIT_TIMER_INTERVAL);
    // The timer fires a second time, but a row that is already placed is not requested again.
    EXPECT_EQ(site->ownRows, 1);
}

TEST_F(ToolbarWindow, LaterWindowsLeaveTheRowAlone)
{
    // Stored before Open, because this setting is what keeps the form from requesting a row when
    // its timer fires.
    Settings::ToolbarSettings().System().SetBoolean(S::Initialized, true);
    Open(Definition(BUTTON_A));
    clock.Advance(TToolbarFrm::INIT_TIMER_INTERVAL);
    EXPECT_EQ(site->ownRows, 0);
    EXPECT_FALSE(form->RowPlaced());
}

TEST_F(ToolbarWindow, HidingKeepsTheWidgetsAndForgetsTheFind)
{
    Open(Definition(QUERY + BUTTON_A));
    Enter(Combo(0), QStringLiteral("path"));
    ASSERT_NE(form->Find(), nullptr);
    // The address is kept to show later that hiding and showing reuse the same widget instead of
    // building a new one.
    QComboBox* box = &Combo(0);
    ASSERT_EQ(band->ShowDW(0), S_OK);
    EXPECT_TRUE(form->Closing());
    EXPECT_EQ(form->Find(), nullptr);
    EXPECT_FALSE(form->InitTimer().Enabled());
    ASSERT_EQ(band->ShowDW(1), S_OK);
    EXPECT_FALSE(form->Closing());
    EXPECT_TRUE(form->InitTimer().Enabled());
    EXPECT_EQ(&Combo(0), box);
    EXPECT_EQ(Wrappers().size(), 2u);
    // Hiding also clears the remembered keyword text. Otherwise the next step could take "path"
    // for unchanged and skip preparing it, although the find object is gone.
    EXPECT_EQ(form->LastKeywordText(), "");
    // The next keyword step prepares the keywords again.
    form->ActionNextKeyword(nullptr, "path");
    ASSERT_NE(form->Find(), nullptr);
    EXPECT_EQ(browser->Document().Text().substr(browser->Document().SelectionStart(), 4), u"path");
}

TEST_F(ToolbarWindow, DebugBoxesTellWhyThereIsNoDefinition)
{
    // Must be set before Open, since the messages appear while the definition is being loaded.
    Settings::ToolbarSettings().System().SetBoolean(S::DebugXMLErrors, true);
    Open("");
    const std::string missing = m_Folder.File("missing.xml");
    EXPECT_EQ(prompt.texts, (std::vector<std::string>{"About to load XML file.", "XML file path: " + missing,
                                                      "XML config file not found.",
                                                      "XML initialization failed: about to show error in toolbar."}));
    // The fixture's destructor cleans up one band only, so the first is taken down here, in the
    // same order, before Open replaces the pointer.
    band->CloseDW(0);
    band->SetSite(nullptr);
    band->Release();
    band = nullptr;
    prompt.texts.clear();
    Open(Definition("<visualitem type=\"slider\" name=\"x\"/>"));
    // Texts 0 and 1 announce the load and the path, as in the first part, so the exception's
    // message is text 2. The assertion guards that index.
    ASSERT_GE(prompt.texts.size(), 3u);
    EXPECT_EQ(prompt.texts[2], "Exception caught while loading XML file.\r\nExceptionClass: EToolBarXMLConfigException"
                               "\r\nExceptionMessage: Object type not supported slider");
}

TEST_F(ToolbarWindow, ShiftControlClickOpensTheAboutBox)
{
    Open(Definition(BUTTON_A));
    // Control without Shift must not open the box.
    QTest::mouseClick(form, Qt::LeftButton, Qt::ControlModifier, QPoint(500, 10));
    EXPECT_EQ(PavexWidgets::OpenAboutBox(), nullptr);
    std::string title;
    std::string version;
    // The about box runs its own event loop inside the click below. This callback is queued
    // beforehand so that it fires within that loop, reads the labels and closes the box; without
    // it the click would not return.
    QTimer::singleShot(0, [&] {
        if (PavexWidgets::TAboutFrm* box = PavexWidgets::OpenAboutBox()) {
            title = box->windowTitle().toStdString();
            version = box->VersionLbl()->text().toStdString();
            box->close();
        }
    });
    QTest::mouseClick(form, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(500, 10));
    // Both strings start out empty, so these checks also fail if the box never opened.
    EXPECT_NE(title.find("Zorvo Explorer Toolbar"), std::string::npos) << title;
    // rfind limited to position 0 tests for a prefix.
    EXPECT_EQ(version.rfind("Version ", 0), 0u) << version;
    EXPECT_NE(version.find(" Build "), std::string::npos) << version;
}

} // namespace ToolbarWindowTest
