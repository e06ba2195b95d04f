// The generic browser band: band information, site, show and close,
// context menu, keyboard, focus tracking and the browser's events, over a
// model form and a fake site whose browser is the headless stand-in.

#include "PavexTestSupport.h"

#include <Pavex/WebBrowserExplorerBandForm.h>

#include <PavexTestBrowser/PavexTestBrowser.h>

#include <Platform/Utf8.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace ExplorerBandTest {

using namespace Platform;
using namespace Pavex;
using Platform::VK_BACK;
using Platform::VK_CONTROL;
using Platform::VK_DELETE;
using Platform::VK_INSERT;
using Platform::VK_RETURN;
using Platform::VK_SHIFT;
using Platform::VK_TAB;

// Drives a browser band through its interfaces with no real window or browser: a model form with
// model controls and a fake site record what the band does in a shared log and in public fields.
// Setting the site makes the band take the site's window, create its form through CreateBandForm
// and fetch the browser as a service. The tests then call the band or fire browser events and
// compare the log, the messages and the focus reports. A test that has set a site calls CloseDW,
// which lets the site go, before the band receives its last Release.
struct Log {
    std::vector<std::string> entries;
    void Add(const std::string& entry) { entries.push_back(entry); }
    bool Has(const std::string& entry) const
    {
        for (const std::string& e : entries)
            if (e == entry)
                return true;
        return false;
    }
};

// Declared ahead because the two models refer to each other: a control keeps a reference to its
// form, and the form owns its controls.
class ModelForm;

// A control that keeps no focus state of its own; it asks and changes the form it belongs to,
// which therefore has to outlive it.
class ModelControl final : public TBandControl {
public:
    ModelControl(ModelForm& form, std::string name, bool tabStop = true) : m_Form(form), name(std::move(name)), tabStop(tabStop) {}
    bool CanFocus() const override { return canFocus; }
    bool TabStop() const override { return tabStop; }
    bool Focused() const override;
    void SetFocus() override;
    // Messages are kept in order of arrival, so a test can check both what the band sent and in
    // which sequence. The third argument is dropped, and the answer is 0 for each message.
    std::intptr_t Perform(std::uint32_t message, std::uintptr_t wParam, std::intptr_t) override
    {
        messages.emplace_back(message, wParam);
        return 0;
    }

    ModelForm& m_Form;
    std::string name;
    bool tabStop;
    bool canFocus = true;
    std::vector<std::pair<std::uint32_t, std::uintptr_t>> messages;
};

// The getters the band calls answer from public fields, so a test sets the state by assignment and
// reads back what the band wrote there. The notifications append to the log, which shows their
// order.
class ModelForm final : public TWebBrowserExplorerBandFrm {
public:
    explicit ModelForm(Log& log) : m_Log(log) {}
    // The log has to outlive the form, because even its destruction writes an entry.
    ~ModelForm() override { m_Log.Add("form freed"); }

    // A fixed handle, the same one that Key() puts into its messages, so they appear to be meant
    // for this form.
    HWND Handle() const override { return 0x1000; }
    std::string Caption() const override { return caption; }
    std::int32_t Width() const override { return width; }
    bool Visible() const override { return visible; }
    void SetVisible(bool value) override { visible = value; }
    void SetEnabled(bool value) override { enabled = value; }
    // Only logs and leaves the visible flag alone. A flag found true after showing therefore comes
    // from SetVisible.
    void Show() override { m_Log.Add("show"); }
    void SetParentWindow(HWND value) override { parent = value; }
    TBandControl* ActiveControl() const override { return active; }
    // Lists the controls in the order they were added, including those that are no tab stops;
    // passing over these is left to the band.
    std::vector<TBandControl*> TabOrderList() const override
    {
        std::vector<TBandControl*> list;
        for (const auto& control : controls)
            list.push_back(control.get());
        return list;
    }
    // Modifier keys come from a set the test fills, so the result does not depend on a real
    // keyboard. A key stays down until the test takes it out.
    bool KeyDown(std::uint32_t key) const override { return keysDown.count(key) != 0; }
    bool TranslateMessage(const MSG&) override { return translates; }
    // The answer 7 differs from the 0 of a message the band deals with itself, so the return value
    // alone tells a test which way a message went.
    std::intptr_t DefaultHandler(const MSG& message) override
    {
        handled.push_back(message.message);
        return 7;
    }
    void FocusWindow(HWND window) override { m_Log.Add("focus window " + std::to_string(window)); }

    void BandClosed() override { m_Log.Add("closed"); }
    void BandHidden() override { m_Log.Add("hidden"); }
    void BandShown() override { m_Log.Add("shown"); }
    void BandClosing() override { m_Log.Add("closing"); }
    void AfterCreate() override { m_Log.Add("after create"); }
    void BrowserConnected() override { m_Log.Add("browser connected"); }

    // The returned reference stays valid while more controls are added: the vector may move its
    // pointers, but the controls they own stay where they are.
    ModelControl& AddControl(const std::string& name, bool tabStop = true)
    {
        controls.push_back(std::make_unique<ModelControl>(*this, name, tabStop));
        return *controls.back();
    }

    Log& m_Log;
    std::string caption = "Band";
    std::int32_t width = 600;
    bool visible = true;
    bool enabled = true;
    bool translates = false;
    HWND parent = 0;
    // Both pointers refer to entries of controls and own nothing.
    ModelControl* active = nullptr;
    ModelControl* focused = nullptr;
    std::set<std::uint32_t> keysDown;
    std::vector<std::unique_ptr<ModelControl>> controls;
    std::vector<std::uint32_t> handled;
};

// Defined down here because it needs the complete ModelForm. The form holds a single pointer, so
// giving the focus to one control takes it from the other.
bool ModelControl::Focused() const
{
    return m_Form.focused == this;
}

// Sets both pointers, so that ActiveControl() names the same control that reports itself focused.
void ModelControl::SetFocus()
{
    m_Form.focused = this;
    m_Form.active = this;
}

// Supplies what the generic band leaves to its user: the form and a class identifier.
class TestBand final : public TWebBrowserExplorerBand {
public:
    explicit TestBand(Log& log) : m_Log(log) {}
    // Ownership goes to the caller's pointer. The parent in the log entry tells a form made for a
    // site (42) from one made without any (0).
    void CreateBandForm(HWND parent, std::unique_ptr<TBaseExplorerBandFrm>& form) override
    {
        m_Log.Add("create form " + std::to_string(parent));
        form = std::make_unique<ModelForm>(m_Log);
    }
    HRESULT GetClassID(CLSID* id) override
    {
        *id = IID_NULL;
        return S_OK;
    }
    // Valid only once SetSite or GetWindow has created the form, since the pointer is dereferenced
    // unchecked. The cast holds because CreateBandForm makes nothing but ModelForm.
    ModelForm& Form() { return *static_cast<ModelForm*>(GetBandForm()); }

private:
    Log& m_Log;
};

// The browser's site of a band: its window, focus reports and browser.
class FakeSite final : public IOleWindow, public IInputObjectSite, public IOleCommandTarget, public IServiceProvider {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        *object = nullptr;
        // The class inherits IUnknown once per interface, so one base, IOleWindow, has to stand
        // for it each time; COM compares objects by that pointer. With withInputSite off, the
        // focus interface is refused like an unknown one.
        if (iid == IID_IUnknown || iid == IID_IOleWindow)
            *object = static_cast<IOleWindow*>(this);
        else if (iid == IID_IInputObjectSite && withInputSite)
            *object = static_cast<IInputObjectSite*>(this);
        else if (iid == IID_IOleCommandTarget)
            *object = static_cast<IOleCommandTarget*>(this);
        else if (iid == IID_IServiceProvider)
            *object = static_cast<IServiceProvider*>(this);
        else
            return E_NOINTERFACE;
        // A pointer handed out carries its own reference, which the receiver has to release.
        AddRef();
        return S_OK;
    }
    std::uint32_t AddRef() override { return ++references; }
    // Reaching zero deletes nothing: the site is a fixture member or a local variable. The count
    // serves the tests, which compare it before and after a call.
    std::uint32_t Release() override { return --references; }
    HRESULT GetWindow(HWND* w) override
    {
        *w = window;
        return S_OK;
    }
    HRESULT ContextSensitiveHelp(std::int32_t) override { return E_NOTIMPL; }
    HRESULT OnFocusChangeIS(IUnknown*, std::int32_t focus) override
    {
        focusChanges.push_back(focus);
        return S_OK;
    }
    HRESULT Exec(const GUID*, std::uint32_t, std::uint32_t, VARIANT*, VARIANT*) override { return E_NOTIMPL; }
    // Answers for the browser service alone, and only while a browser is set. Resetting the member
    // thus gives a site that has a window but no browser.
    HRESULT QueryService(REFGUID service, REFIID iid, void** object) override
    {
        *object = nullptr;
        if (service != SID_SWebBrowserApp || !browser)
            return E_NOINTERFACE;
        return browser->QueryInterface(iid, object);
    }

    // A plain conversion to IUnknown would be ambiguous among the four bases. The route through
    // IOleWindow yields the same pointer as QueryInterface does.
    IUnknown* Unknown() { return static_cast<IOleWindow*>(this); }

    // Starts at 1 for the test's own hold on the site.
    std::uint32_t references = 1;
    HWND window = 42;
    bool withInputSite = true;
    std::vector<std::int32_t> focusChanges;
    TComPtr<PavexTestBrowser::TestBrowser> browser;
};

class ExplorerBand : public PavexTesting::ThrowingContracts {
protected:
    ExplorerBand()
    {
        m_Band = new TestBand(m_Log);
        // A new band starts with no references, so this first one belongs to the fixture and keeps
        // the band alive between calls.
        m_Band->AddRef();
        m_Site.browser = PavexTestBrowser::TestBrowser::OpenHtml("<html><body>page</body></html>");
        // Differs from the site's window (42) and the form's (0x1000), so a logged focus change
        // shows which window was meant.
        m_Site.browser->window = 77;
    }
    // Runs before the members are destroyed, so the log and the site still exist while the band
    // and its form go away.
    ~ExplorerBand() override { m_Band->Release(); }

    MSG Key(std::uint32_t message, std::uintptr_t key) const
    {
        MSG msg{};
        msg.hwnd = 0x1000;
        msg.message = message;
        msg.wParam = key;
        return msg;
    }

    Log m_Log;
    TestBand* m_Band;
    FakeSite m_Site;
};

TEST_F(ExplorerBand, SiteCreatesAHiddenChildForm)
{
    ASSERT_EQ(m_Band->SetSite(m_Site.Unknown()), S_OK);
    // The order matters: the form exists and has had its AfterCreate before it hears of the
    // browser.
    EXPECT_EQ(m_Log.entries, (std::vector<std::string>{"create form 42", "after create", "browser connected"}));
    EXPECT_EQ(m_Band->Form().parent, 42u);
    // The model starts out visible, so false proves that the band hid it.
    EXPECT_FALSE(m_Band->Form().visible);
    EXPECT_EQ(m_Band->Form().GetBand(), m_Band);
    EXPECT_EQ(m_Band->Form().GetBrowser(), static_cast<IWebBrowser2*>(m_Site.browser.Get()));
    HWND window = 0;
    EXPECT_EQ(m_Band->GetWindow(&window), S_OK);
    EXPECT_EQ(window, 0x1000u);
    // One sink means that the band has subscribed to the browser's events exactly once.
    EXPECT_EQ(m_Site.browser->SinkCount(), 1u);

    // SetSite(nil) keeps the site; CloseDW lets it go, twice if need be.
    const std::uint32_t held = m_Site.references;
    EXPECT_EQ(m_Band->SetSite(nullptr), S_OK);
    EXPECT_EQ(m_Site.references, held);
    IUnknown* site = nullptr;
    EXPECT_EQ(m_Band->GetSite(IID_IUnknown, reinterpret_cast<void**>(&site)), S_OK);
    // GetSite added a reference. Kept, it would raise the count and spoil the comparison after
    // closing.
    site->Release();
    EXPECT_EQ(m_Band->CloseDW(0), S_OK);
    EXPECT_LT(m_Site.references, held);
    EXPECT_EQ(m_Band->GetSite(IID_IUnknown, reinterpret_cast<void**>(&site)), E_FAIL);
    EXPECT_EQ(site, nullptr);
    // Closing also ends the event subscription and hands the focus to the browser's window, 77.
    // The form itself survives, without its browser.
    EXPECT_EQ(m_Site.browser->SinkCount(), 0u);
    EXPECT_TRUE(m_Log.Has("focus window 77"));
    EXPECT_EQ(m_Band->CloseDW(0), S_OK);
    EXPECT_EQ(m_Band->Form().GetBrowser(), nullptr);
}

TEST_F(ExplorerBand, SitesWithoutWindowOrBrowserFail)
{
    m_Site.window = 0;
    // Without a window the call fails before a form is made, and the site is not kept.
    EXPECT_EQ(m_Band->SetSite(m_Site.Unknown()), E_FAIL);
    EXPECT_EQ(m_Band->GetBandForm(), nullptr);
    void* site = nullptr;
    EXPECT_EQ(m_Band->GetSite(IID_IUnknown, &site), E_FAIL);

    // A window but no browser: the form stays, the browser part fails.
    m_Site.window = 42;
    m_Site.browser.Reset();
    EXPECT_EQ(m_Band->SetSite(m_Site.Unknown()), E_FAIL);
    EXPECT_NE(m_Band->GetBandForm(), nullptr);
    // Here the call failed as well, yet the site is held, so CloseDW is still needed to let it go.
    EXPECT_EQ(m_Band->GetSite(IID_IUnknown, &site), S_OK);
    static_cast<IUnknown*>(site)->Release();
    m_Band->CloseDW(0);
}

TEST_F(ExplorerBand, GetWindowCreatesTheFormWithoutParent)
{
    HWND window = 0;
    // Asking for the window is enough to create the form; with no site yet, its parent is 0.
    EXPECT_EQ(m_Band->GetWindow(&window), S_OK);
    EXPECT_EQ(m_Log.entries.front(), "create form 0");
    EXPECT_EQ(m_Band->Form().parent, 0u);
    // A later site keeps that form.
    ASSERT_EQ(m_Band->SetSite(m_Site.Unknown()), S_OK);
    // A second entry would mean that SetSite had replaced the form and with it any window handle
    // already given out.
    EXPECT_EQ(std::count(m_Log.entries.begin(), m_Log.entries.end(), "after create"), 1);
    m_Band->CloseDW(0);
}

TEST_F(ExplorerBand, BandInformation)
{
    ASSERT_EQ(m_Band->SetSite(m_Site.Unknown()), S_OK);
    DESKBANDINFO info{};
    info.dwMask = DBIM_MINSIZE | DBIM_MAXSIZE | DBIM_INTEGRAL | DBIM_ACTUAL | DBIM_TITLE | DBIM_MODEFLAGS | DBIM_BKCOLOR;
    // A value the band would not choose, so the 0 read back below shows that the field was
    // written.
    info.dwModeFlags = 99;
    EXPECT_EQ(m_Band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info), S_OK);
    EXPECT_EQ(info.ptMinSize.x, 0);
    EXPECT_EQ(info.ptMinSize.y, 23);
    EXPECT_EQ(info.ptMaxSize.x, -1);
    EXPECT_EQ(info.ptMaxSize.y, 23);
    EXPECT_EQ(info.ptIntegral.x, 1);
    EXPECT_EQ(info.ptIntegral.y, 1);
    // The actual width is what the form reports, 600, while the height is the band's own 23.
    EXPECT_EQ(info.ptActual.x, 600);
    EXPECT_EQ(info.ptActual.y, 23);
    EXPECT_EQ(info.dwModeFlags, 0u);
    // A bit cleared in the mask tells the host that the field was not filled in; here the host
    // keeps its own background colour.
    EXPECT_EQ(info.dwMask & DBIM_BKCOLOR, 0u);
    EXPECT_NE(info.dwMask & DBIM_TITLE, 0u);
    EXPECT_EQ(std::u16string(info.wszTitle), u"Band");

    // An empty caption flips the title bit.
    m_Band->Form().caption.clear();
    info.dwMask = DBIM_MINSIZE;
    m_Band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info);
    EXPECT_EQ(info.dwMask, DBIM_MINSIZE | DBIM_TITLE);
    EXPECT_EQ(info.wszTitle[0], u'\0');
    info.dwMask = DBIM_TITLE;
    m_Band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info);
    EXPECT_EQ(info.dwMask, 0u);

    // Vertical: the title bit always cleared.
    m_Band->Form().caption = "Band";
    info.dwMask = DBIM_TITLE;
    m_Band->GetBandInfo(0, DBIF_VIEWMODE_VERTICAL, &info);
    EXPECT_EQ(info.dwMask & DBIM_TITLE, 0u);
    EXPECT_EQ(info.ptMinSize.x, 23);
    EXPECT_EQ(info.ptMaxSize.y, 23);
    EXPECT_EQ(info.ptActual.x, 600);
    // Floating: the integral size left as it was.
    info.ptIntegral = POINTL{5, 6};
    // The 5 and 6 set just before act as markers: any write to the integral size would replace
    // them.
    m_Band->GetBandInfo(0, DBIF_VIEWMODE_FLOATING, &info);
    EXPECT_EQ(info.ptIntegral.x, 5);
    EXPECT_EQ(info.ptIntegral.y, 6);
    EXPECT_EQ(info.ptMinSize.x, 200);
    EXPECT_EQ(info.ptActual.y, 200);
    // Other modes leave the sizes.
    info.ptMinSize = POINTL{1, 2};
    m_Band->GetBandInfo(0, 7, &info);
    EXPECT_EQ(info.ptMinSize.x, 1);

    // A caption of 300 characters: 255 and the terminator.
    m_Band->Form().caption = std::string(300, 'x');
    info.dwMask = DBIM_TITLE;
    m_Band->GetBandInfo(0, DBIF_VIEWMODE_NORMAL, &info);
    // This string is built up to the first terminator, so a length of 255 proves both that the
    // caption was cut and that the buffer was closed.
    EXPECT_EQ(std::u16string(info.wszTitle).size(), 255u);
    m_Band->CloseDW(0);
}

TEST_F(ExplorerBand, ShowAndHide)
{
    ASSERT_EQ(m_Band->SetSite(m_Site.Unknown()), S_OK);
    // Drops the entries from creating the form, so that the comparison below sees the effects of
    // showing alone.
    m_Log.entries.clear();
    m_Band->ShowDW(1);
    EXPECT_TRUE(m_Band->Form().visible);
    EXPECT_TRUE(m_Band->Form().enabled);
    EXPECT_EQ(m_Log.entries, (std::vector<std::string>{"show", "shown"}));
    m_Band->ShowDW(0);
    EXPECT_FALSE(m_Band->Form().visible);
    EXPECT_FALSE(m_Band->Form().enabled);
    // The single 0 comes from hiding, which reports the focus as lost; showing reports nothing to
    // the site.
    EXPECT_EQ(m_Site.focusChanges, (std::vector<std::int32_t>{0}));
    m_Log.entries.clear();
    m_Band->CloseDW(0);
    // Closing goes through hiding: the first entry is "closing", "hidden" follows, and "closed"
    // ends the list. The form is not freed at this point, as that would have logged a later entry.
    EXPECT_EQ(m_Log.entries.front(), "closing");
    EXPECT_TRUE(m_Log.Has("hidden"));
    EXPECT_EQ(m_Log.entries.back(), "closed");
    // The persistence answers.
    EXPECT_EQ(m_Band->IsDirty(), S_FALSE);
    EXPECT_EQ(m_Band->Load(nullptr), S_OK);
    EXPECT_EQ(m_Band->Save(nullptr, 1), S_OK);
    std::uint64_t size = 0;
    EXPECT_EQ(m_Band->GetSizeMax(&size), E_NOTIMPL);
    EXPECT_EQ(m_Band->ContextSensitiveHelp(1), E_NOTIMPL);
    EXPECT_EQ(m_Band->ResizeBorderDW(nullptr, m_Site.Unknown(), 0), E_NOTIMPL);
}

TEST_F(ExplorerBand, ContextMenu)
{
    ASSERT_EQ(m_Band->SetSite(m_Site.Unknown()), S_OK);
    MenuModel menu;
    EXPECT_EQ(m_Band->QueryContextMenu(&menu, 3, 100, 200, 0), 0); // no popup
    TBandPopupMenu popup;
    int clicks[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        TBandMenuItem item;
        item.Caption = "Item " + std::to_string(i);
        // The index is captured by value, since each handler has to keep its own number after the
        // loop has moved on; the counters are shared by reference.
        item.OnClick = [&clicks, i] { ++clicks[i]; };
        popup.Items.push_back(item);
    }
    popup.Items[1].Visible = false;
    popup.Items[2].Checked = true;
    popup.Items[2].Enabled = false;
    int popups = 0;
    popup.OnPopup = [&](TBandPopupMenu&) { ++popups; };
    m_Band->Form().ActivePopup = &popup;
    // The answer is the highest identifier offset plus one, not the number of entries: the last
    // item has 102 - 100 = 2, which gives 3, although the hidden item 1 was left out.
    EXPECT_EQ(m_Band->QueryContextMenu(&menu, 3, 100, 200, 0), 3);
    EXPECT_EQ(popups, 1);
    ASSERT_EQ(menu.items.size(), 2u);
    EXPECT_EQ(menu.items[0].id, 100u);
    // Identifiers follow the position in the popup, so the hidden item leaves a gap at 101. That
    // lets InvokeCommand find an item by its offset alone.
    EXPECT_EQ(menu.items[1].id, 102u);
    EXPECT_EQ(menu.items[0].index, 3u);
    EXPECT_EQ(menu.items[1].index, 3u);
    EXPECT_EQ(menu.items[1].flags, MF_CHECKED | MF_GRAYED | MF_DISABLED);
    EXPECT_EQ(menu.items[0].caption, u"Item 0");

    CMINVOKECOMMANDINFO info{};
    // The verb is the offset from the first identifier, so 2 means popup.Items[2]. Its handler
    // runs even though the item is disabled; greying it out is left to the menu.
    info.verb = 2;
    EXPECT_EQ(m_Band->InvokeCommand(&info), S_OK);
    EXPECT_EQ(clicks[2], 1);
    // The popup has three items, so 3 is the first offset without one.
    info.verb = 3;
    EXPECT_EQ(m_Band->InvokeCommand(&info), E_FAIL);
    // A verb with anything in its high word stands for a pointer to a name in the shell's
    // convention, and the band takes numbers only. Judged by its low word alone, this one would
    // have run item 0.
    info.verb = 0x10000;
    EXPECT_EQ(m_Band->InvokeCommand(&info), E_FAIL);

    // OnPopup may refuse.
    m_Band->Form().OnPopup = [](TBaseExplorerBand*, bool& doPopup) { doPopup = false; };
    MenuModel refused;
    EXPECT_EQ(m_Band->QueryContextMenu(&refused, 0, 1, 9, 0), 0);
    EXPECT_TRUE(refused.items.empty());
    // Left in place, the handler would refuse the next call as well, and the sub-menu check would
    // not be reached.
    m_Band->Form().OnPopup = nullptr;

    popup.Items[0].Items.push_back(TBandMenuItem{});
    PAVEX_EXPECT_THROW_TEXT(m_Band->QueryContextMenu(&refused, 0, 1, 9, 0), EBandCheckFailed,
                            "Sub-menus are not supported within BaseExplorerBandForm pop-up.");
    m_Band->CloseDW(0);
}

TEST_F(ExplorerBand, KeyboardInsideTheBand)
{
    ASSERT_EQ(m_Band->SetSite(m_Site.Unknown()), S_OK);
    ModelForm& form = m_Band->Form();
    ModelControl& first = form.AddControl("first");
    // Not a tab stop, placed between two that are, so the tabbing below has something to pass
    // over.
    form.AddControl("label", false);
    ModelControl& middle = form.AddControl("middle");
    ModelControl& last = form.AddControl("last");

    // Not focused: Tab focuses the first tab stop.
    MSG tab = Key(WM_KEYDOWN, VK_TAB);
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&tab), S_OK);
    EXPECT_EQ(form.focused, &first);
    EXPECT_EQ(m_Band->HasFocusIO(), S_OK);

    MSG enter = Key(WM_CHAR, VK_RETURN);
    // S_FALSE leaves the key to the host as well, although the control has already received it
    // twice, first as a dialog key and then as a child key.
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&enter), S_FALSE);
    ASSERT_EQ(first.messages.size(), 2u);
    EXPECT_EQ(first.messages[0], (std::pair<std::uint32_t, std::uintptr_t>{CM_DIALOGKEY, 13}));
    EXPECT_EQ(first.messages[1].first, CM_CHILDKEY);

    MSG backspace = Key(WM_KEYDOWN, VK_BACK);
    // The control gets the key as a character, and S_OK tells the host that it is used up, so the
    // host does not act on it too.
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&backspace), S_OK);
    EXPECT_EQ(first.messages.back(), (std::pair<std::uint32_t, std::uintptr_t>{WM_CHAR, VK_BACK}));

    MSG tabUp = Key(WM_KEYUP, VK_TAB);
    // The release of Tab is claimed but moves nothing: the next press still starts from the first
    // control.
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&tabUp), S_OK);

    // Tab: first -> middle (the label is no tab stop) -> last -> wraps.
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&tab), S_OK);
    EXPECT_EQ(form.focused, &middle);
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&tab), S_OK);
    EXPECT_EQ(form.focused, &last);
    // At the end of the list the focus does go to the first control, but S_FALSE tells the host
    // that the band was left, so it may move the focus on.
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&tab), S_FALSE);
    EXPECT_EQ(form.focused, &first);
    // Shift+Tab from the first wraps to the last.
    form.keysDown.insert(VK_SHIFT);
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&tab), S_FALSE);
    EXPECT_EQ(form.focused, &last);
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&tab), S_OK);
    EXPECT_EQ(form.focused, &middle);

    // Clipboard and navigation keys.
    MSG insert = Key(WM_KEYDOWN, VK_INSERT);
    // Shift is still down from the Shift+Tab steps, so this is Shift+Insert, which pastes, and the
    // Delete that follows is Shift+Delete, which cuts.
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&insert), S_OK);
    EXPECT_EQ(middle.messages.back().first, static_cast<std::uint32_t>(WM_PASTE));
    MSG del = Key(WM_KEYDOWN, VK_DELETE);
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&del), S_OK);
    // Counted from the end, because the control already holds messages from earlier keys. Delete
    // adds three: the cut, the key itself and the child key.
    const std::size_t n = middle.messages.size();
    EXPECT_EQ(middle.messages[n - 3].first, static_cast<std::uint32_t>(WM_CUT));
    EXPECT_EQ(middle.messages[n - 2], (std::pair<std::uint32_t, std::uintptr_t>{WM_KEYDOWN, VK_DELETE}));
    EXPECT_EQ(middle.messages[n - 1].first, CM_CHILDKEY);
    // Assigning the whole set also lets go of Shift, which leaves Ctrl+A to select the text.
    form.keysDown = {VK_CONTROL};
    MSG selectAll = Key(WM_KEYDOWN, 'A');
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&selectAll), S_OK);
    EXPECT_EQ(middle.messages.back().first, EM_SETSEL);
    // Ctrl+Tab is not the band's.
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&tab), S_FALSE);
    // Otherwise the plain letter below would arrive as a Ctrl combination.
    form.keysDown.clear();
    // A plain letter: not translated, S_FALSE; translated, it reaches the
    // control twice as key-down, then as key-up.
    MSG letter = Key(WM_KEYDOWN, 'Q');
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&letter), S_FALSE);
    form.translates = true;
    // Without this the count of three would include the messages of the earlier keys.
    middle.messages.clear();
    EXPECT_EQ(m_Band->TranslateAcceleratorIO(&letter), S_OK);
    ASSERT_EQ(middle.messages.size(), 3u);
    EXPECT_EQ(middle.messages[0].first, WM_KEYDOWN);
    EXPECT_EQ(middle.messages[1].first, WM_KEYDOWN);
    EXPECT_EQ(middle.messages[2].first, WM_KEYUP);
    m_Band->CloseDW(0);
}

TEST_F(ExplorerBand, FocusTrackingAndContextMenuMessages)
{
    ASSERT_EQ(m_Band->SetSite(m_Site.Unknown()), S_OK);
    ModelForm& form = m_Band->Form();
    EXPECT_EQ(form.SendMessage(WM_SETFOCUS), 0);
    EXPECT_EQ(form.SendMessage(WM_KILLFOCUS), 0);
    // Both focus messages are answered by the band and do not reach the form's default handler.
    // The mouse activation below is reported to the site and passed on as well.
    EXPECT_TRUE(form.handled.empty());
    form.SendMessage(WM_MOUSEACTIVATE);
    EXPECT_EQ(form.handled, (std::vector<std::uint32_t>{WM_MOUSEACTIVATE}));
    // Focus gained, focus lost, and gained again through the mouse activation.
    EXPECT_EQ(m_Site.focusChanges, (std::vector<std::int32_t>{1, 0, 1}));
    m_Band->UIActivateIO(1, nullptr);
    EXPECT_EQ(m_Site.focusChanges.back(), 1);

    // Of two context-menu messages the first is swallowed.
    form.handled.clear();
    EXPECT_EQ(form.SendMessage(WM_CONTEXTMENU), 0);
    EXPECT_TRUE(form.handled.empty());
    // The 7 comes from the model's default handler, so this second message got through.
    EXPECT_EQ(form.SendMessage(WM_CONTEXTMENU), 7);
    EXPECT_EQ(form.handled, (std::vector<std::uint32_t>{WM_CONTEXTMENU}));
    // The third is swallowed again and the count stays at 1: the two outcomes alternate instead of
    // only the first message being dropped.
    form.SendMessage(WM_CONTEXTMENU);
    EXPECT_EQ(form.handled.size(), 1u);
    m_Band->CloseDW(0);

    // Without an input-object site the form handles the focus itself.
    FakeSite plain;
    plain.withInputSite = false;
    // Shares the fixture's browser, because SetSite fails for a site without one.
    plain.browser = m_Site.browser;
    TestBand* other = new TestBand(m_Log);
    other->AddRef();
    ASSERT_EQ(other->SetSite(plain.Unknown()), S_OK);
    other->Form().SendMessage(WM_SETFOCUS);
    // With nobody to report the focus to, the message goes to the default handler instead of being
    // used up.
    EXPECT_EQ(other->Form().handled, (std::vector<std::uint32_t>{WM_SETFOCUS}));
    // The band has to let go of this site while the local object still exists.
    other->CloseDW(0);
    other->Release();
}

TEST_F(ExplorerBand, BrowserEventsReachTheirHandlers)
{
    ASSERT_EQ(m_Band->SetSite(m_Site.Unknown()), S_OK);
    std::vector<std::string> calls;
    // Anything that is not a string shows as "?", so a wrong argument type appears in the
    // comparison instead of being read as a string pointer.
    auto text = [](const VARIANT& v) { return v.vt == VT_BSTR ? NarrowToUtf8(v.bstrVal) : std::string("?"); };
    m_Band->OnStatusTextChange = [&](TWebBrowserExplorerBand&, const VARIANT& v) { calls.push_back("status " + text(v)); };
    m_Band->OnDownloadComplete = [&](TWebBrowserExplorerBand&, std::vector<VARIANT>&) { calls.push_back("download complete"); };
    m_Band->OnCommandStateChange = [&](TWebBrowserExplorerBand&, std::int32_t c, bool e) {
        calls.push_back("command " + std::to_string(c) + (e ? " on" : " off"));
    };
    m_Band->OnDownloadBegin = [&](TWebBrowserExplorerBand&, std::vector<VARIANT>&) { calls.push_back("download begin"); };
    m_Band->OnProgressChange = [&](TWebBrowserExplorerBand&, std::int32_t p, std::int32_t m) {
        calls.push_back("progress " + std::to_string(p) + "/" + std::to_string(m));
    };
    m_Band->OnPropertyChange = [&](TWebBrowserExplorerBand&, const VARIANT& v) { calls.push_back("property " + text(v)); };
    m_Band->OnTitleChange = [&](TWebBrowserExplorerBand&, const VARIANT& v) { calls.push_back("title " + text(v)); };
    m_Band->OnBeforeNavigate2 = [&](TWebBrowserExplorerBand&, VARIANT&, VARIANT& url, VARIANT&, VARIANT&, VARIANT&,
                                    VARIANT&, VARIANT& cancel) {
        calls.push_back("before " + text(url));
        // The old content is released before the type is overwritten; a string held there would
        // otherwise leak.
        VariantClear(&cancel);
        cancel.vt = VT_BOOL;
        cancel.boolVal = VARIANT_TRUE;
    };
    m_Band->OnNewWindow2 = [&](TWebBrowserExplorerBand&, VARIANT&, VARIANT&) { calls.push_back("new window"); };
    m_Band->OnNavigateComplete2 = [&](TWebBrowserExplorerBand&, VARIANT&, VARIANT& url) {
        calls.push_back("navigated " + text(url));
    };
    m_Band->OnDocumentComplete = [&](TWebBrowserExplorerBand&, VARIANT&, VARIANT& url) {
        calls.push_back("complete " + text(url));
    };

    auto string = [](const char16_t* value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocString(value);
        return v;
    };
    auto integer = [](std::int32_t value) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_I4;
        v.lVal = value;
        return v;
    };
    PavexTestBrowser::TestBrowser& browser = *m_Site.browser;
    // Fire takes the arguments in the order of the handler's parameters: 2 and then the flag below
    // become "command 2 on".
    browser.Fire(DISPID_STATUSTEXTCHANGE, {string(u"Done")});
    browser.Fire(DISPID_DOWNLOADBEGIN);
    browser.Fire(DISPID_DOWNLOADCOMPLETE);
    VARIANT enable;
    VariantInit(&enable);
    enable.vt = VT_BOOL;
    enable.boolVal = VARIANT_TRUE;
    browser.Fire(DISPID_COMMANDSTATECHANGE, {integer(2), enable});
    browser.Fire(DISPID_PROGRESSCHANGE, {integer(5), integer(10)});
    browser.Fire(DISPID_PROPERTYCHANGE, {string(u"p")});
    browser.Fire(DISPID_TITLECHANGE, {string(u"Title")});
    browser.Fire(DISPID_NEWWINDOW2, {integer(0), integer(0)});
    browser.Fire(DISPID_NAVIGATECOMPLETE2, {integer(0), string(u"http://h/")});
    browser.Fire(DISPID_DOCUMENTCOMPLETE, {integer(0), string(u"http://h/")});
    // Comparing the whole list also proves that each event arrived once and that none reached
    // another's handler.
    EXPECT_EQ(calls, (std::vector<std::string>{"status Done", "download begin", "download complete", "command 2 on",
                                               "progress 5/10", "property p", "title Title", "new window",
                                               "navigated http://h/", "complete http://h/"}));

    // Arguments come last first; by-reference ones get the handler's value.
    VARIANT_BOOL cancel = VARIANT_FALSE;
    // Seven arguments in reverse: parameter p, counted from 0, sits at 6 - p. The address is
    // parameter 1 and so at index 5; cancel is parameter 6 and so at index 0.
    std::vector<VARIANT> arguments(7);
    // The entries not set below have to be valid empty values, since the band hands all of them to
    // the handler.
    for (VARIANT& v : arguments)
        VariantInit(&v);
    arguments[0].vt = VT_BOOL | VT_BYREF; // cancel, the last argument
    arguments[0].pboolVal = &cancel;
    BSTR url = SysAllocString(u"http://h/page");
    arguments[5].vt = VT_BSTR | VT_BYREF;
    arguments[5].pbstrVal = &url;
    DISPPARAMS parameters{arguments.data(), nullptr, 7, 0};
    EXPECT_EQ(m_Band->Invoke(DISPID_BEFORENAVIGATE2, IID_NULL, 0, DISPATCH_METHOD, &parameters, nullptr, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(calls.back(), "before http://h/page");
    // The handler wrote to the VARIANT it was given; the band carried that value through the
    // pointer into this variable.
    EXPECT_EQ(cancel, VARIANT_TRUE);
    // The handler did not touch the address, so it comes back with the same text. The string still
    // belongs to the test, which frees it.
    EXPECT_EQ(NarrowToUtf8(url), "http://h/page");
    SysFreeString(url);

    DISPPARAMS none{nullptr, nullptr, 0, 0};
    // An event number the band does not know is an error, whereas a known one succeeds even with
    // no arguments or with no handler set.
    EXPECT_EQ(m_Band->Invoke(999, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(m_Band->Invoke(DISPID_TITLECHANGE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    m_Band->OnTitleChange = nullptr;
    EXPECT_EQ(m_Band->Invoke(DISPID_TITLECHANGE, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr), S_OK);
    std::uint32_t count = 9;
    EXPECT_EQ(m_Band->GetTypeInfoCount(&count), E_NOTIMPL);
    m_Band->CloseDW(0);
}

TEST_F(ExplorerBand, Interfaces)
{
    for (const IID* iid : {&IID_IUnknown, &IID_IOleWindow, &IID_IDockingWindow, &IID_IDeskBand, &IID_IObjectWithSite,
                           &IID_IPersist, &IID_IPersistStream, &IID_IInputObject, &IID_IContextMenu, &IID_IDispatch,
                           &DIID_DWebBrowserEvents2}) {
        void* object = nullptr;
        EXPECT_EQ(m_Band->QueryInterface(*iid, &object), S_OK);
        // Gives back the reference QueryInterface added; otherwise the final count would not be 1.
        // The cast from void* works because each COM interface begins with the methods of
        // IUnknown.
        static_cast<IUnknown*>(object)->Release();
    }
    void* object = nullptr;
    // The band uses a browser but does not pass itself off as one.
    EXPECT_EQ(m_Band->QueryInterface(IID_IWebBrowser2, &object), E_NOINTERFACE);
    IUnknown* a = nullptr;
    IUnknown* b = nullptr;
    m_Band->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&a));
    m_Band->QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&b));
    IUnknown* c = nullptr;
    // Asks again from another interface: COM requires the same IUnknown pointer from whichever
    // interface it is requested, as that is how two references are known to be one object.
    b->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&c));
    EXPECT_EQ(a, c);
    a->Release();
    b->Release();
    c->Release();
    // Only the fixture's reference is left, so successful queries added exactly one each and the
    // refused one added none.
    EXPECT_EQ(m_Band->References(), 1u);
}

} // namespace ExplorerBandTest
