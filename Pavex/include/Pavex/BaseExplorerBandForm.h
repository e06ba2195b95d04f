#pragma once
// The generic browser band: the COM object a browser hosts as a band (its
// window, size, site, keyboard focus and context menu) and the form that is
// the band's window.
//
// TBaseExplorerBand implements the band interfaces of Platform/ComBrowser.h
// (IDeskBand with IDockingWindow and IOleWindow, IObjectWithSite,
// IPersistStream, IInputObject, IContextMenu) and owns its form. The form's
// logic (hooks, focus tracking, the keyboard's tab order) is here; its
// window side (handle, caption, size, visibility, controls) is answered by
// the concrete form: a widget of the browser host, or a test's model. The
// band's rules:
//   - SetSite with a site takes the site's window as parent and creates the
//     form (CreateBandForm); SetSite(nil) keeps the site until CloseDW;
//   - GetBandInfo reports the form's caption and its sizes by view mode;
//   - TranslateAcceleratorIO moves the focus through the form's tab stops,
//     answering S_FALSE when it wraps (the browser then takes the focus);
//   - QueryContextMenu offers the items of the form's ActivePopup with ids
//     from the host's first id, InvokeCommand clicks one.
// The band's checks ("Assigned(FBandForm)", ...) raise EBandCheckFailed
// with their text: inside SetSite that answers E_FAIL, elsewhere the
// exception reaches the caller (the browser host guards its calls).

#include <Pavex/PavexComPtr.h>
#include <Pavex/PavexExceptions.h>

#include <Platform/ComBrowser.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Pavex {

// A failed check of the band, carrying its text.
PAVEX_DECLARE_EXCEPTION(EBandCheckFailed, EPavexException);

// The form's messages of its own (the platform's class library numbers).
inline constexpr std::uint32_t CM_BASE = 0xB000;
inline constexpr std::uint32_t CM_DIALOGKEY = CM_BASE + 5;
inline constexpr std::uint32_t CM_CHILDKEY = CM_BASE + 46;

class TBaseExplorerBand;

// A windowed control of the band form, as the keyboard rules reach it.
class PAVEX_EXPORT TBandControl {
public:
    virtual ~TBandControl();
    virtual bool CanFocus() const = 0;
    virtual bool TabStop() const = 0;
    virtual bool Focused() const = 0;
    virtual void SetFocus() = 0;
    // A message dispatched to the control directly.
    virtual std::intptr_t Perform(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
};

// A popup menu whose items the band offers in the browser's context menu.
struct PAVEX_EXPORT TBandMenuItem {
    enum TBreak : std::uint8_t { mbNone, mbBreak, mbBarBreak };
    std::string Caption;
    bool Visible = true;
    bool Enabled = true;
    bool Checked = false;
    bool RadioItem = false;
    bool Default = false;
    TBreak Break = mbNone;
    // Sub-items are not supported in the band's menu.
    std::vector<TBandMenuItem> Items;
    std::function<void()> OnClick;
};

struct PAVEX_EXPORT TBandPopupMenu {
    std::vector<TBandMenuItem> Items;
    std::function<void(TBandPopupMenu& sender)> OnPopup;
};

class PAVEX_EXPORT TBaseExplorerBandFrm {
public:
    TBaseExplorerBandFrm();
    TBaseExplorerBandFrm(const TBaseExplorerBandFrm&) = delete;
    TBaseExplorerBandFrm& operator=(const TBaseExplorerBandFrm&) = delete;
    virtual ~TBaseExplorerBandFrm();

    // ---- The window side, answered by the concrete form ----
    virtual Platform::HWND Handle() const = 0;
    virtual std::string Caption() const = 0;
    virtual std::int32_t Width() const = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool visible) = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual void Show() = 0;
    // Makes the form a child of the window (HWND_NONE: none).
    virtual void SetParentWindow(Platform::HWND parent) = 0;
    // The control that has (or last had) the focus in the form, or null.
    virtual TBandControl* ActiveControl() const = 0;
    // The windowed controls in tab order, nested ones included.
    virtual std::vector<TBandControl*> TabOrderList() const = 0;
    // Whether a key is down now (the high bit of its key state).
    virtual bool KeyDown(std::uint32_t virtualKey) const = 0;
    // Whether the form's menus or actions take the key as a shortcut.
    virtual bool IsShortCut(const Platform::MSG& message);
    // The window system's translation of a key message into characters.
    virtual bool TranslateMessage(const Platform::MSG& message);
    // The form's own handling of a message.
    virtual std::intptr_t DefaultHandler(const Platform::MSG& message);
    // Gives the keyboard focus to a window of the host (HWND of a browser).
    virtual void FocusWindow(Platform::HWND window);

    // ---- Hooks ----
    virtual void BandClosed() {}
    virtual void BandHidden() {}
    virtual void BandShown() {}
    virtual void BandClosing() {}
    // Tells the band's input-object site; true when it could.
    virtual bool FocusChange(bool gotFocus, bool byMouse, TBandControl* control);
    virtual std::int32_t GetMinWidth() const { return 0; }
    virtual std::int32_t GetIdealWidth() const { return Width(); }
    // Once the band has created the form.
    virtual void AfterCreate() {}

    // The window procedure: focus tracking and the context-menu rule, then
    // the form's own handling.
    std::intptr_t WndProc(const Platform::MSG& message);
    // Sends a message (without parameters) to the form's window.
    std::intptr_t SendMessage(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0);

    std::int32_t MinWidth() const { return GetMinWidth(); }
    std::int32_t IdealWidth() const { return GetIdealWidth(); }
    // Whether any control of the form has the focus.
    bool HasFocusedControl() const;
    // The next control in tab order after `current` (null: from the start
    // or the end), wrapping around; null when none can take the focus.
    TBandControl* FindNextControl(TBandControl* current, bool forward, bool checkTabStop, bool checkParent) const;

    TBaseExplorerBand* GetBand() const noexcept { return m_Band; }
    void SetBand(TBaseExplorerBand* band) noexcept { m_Band = band; }
    bool ContextMenuFlag() const noexcept { return m_ContextMenuFlag; }

    // The menu offered in the browser's context menu for the band.
    TBandPopupMenu* ActivePopup = nullptr;
    // Called before the items are offered; clearing `doPopup` offers none.
    std::function<void(TBaseExplorerBand* sender, bool& doPopup)> OnPopup;

private:
    TBaseExplorerBand* m_Band = nullptr;
    bool m_ContextMenuFlag = false;
};

class PAVEX_EXPORT TBaseExplorerBand : public Platform::IDeskBand,
                                       public Platform::IObjectWithSite,
                                       public Platform::IPersistStream,
                                       public Platform::IInputObject,
                                       public Platform::IContextMenu {
public:
    TBaseExplorerBand();
    TBaseExplorerBand(const TBaseExplorerBand&) = delete;
    TBaseExplorerBand& operator=(const TBaseExplorerBand&) = delete;

    // ---- IUnknown: the band's identity is its IDeskBand ----
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;
    Platform::IUnknown* Identity() noexcept { return static_cast<Platform::IDeskBand*>(this); }
    std::uint32_t References() const noexcept { return m_References.load(); }

    // Called once after construction by the code that makes the band.
    virtual void Initialize();

    // ---- IOleWindow, IDockingWindow, IDeskBand ----
    Platform::HRESULT GetWindow(Platform::HWND* window) override;
    Platform::HRESULT ContextSensitiveHelp(std::int32_t enterMode) override;
    Platform::HRESULT ShowDW(std::int32_t show) override;
    Platform::HRESULT CloseDW(std::uint32_t reserved) override;
    Platform::HRESULT ResizeBorderDW(const Platform::RECT* border, Platform::IUnknown* site,
                                     std::int32_t reserved) override;
    Platform::HRESULT GetBandInfo(std::uint32_t bandId, std::uint32_t viewMode, Platform::DESKBANDINFO* info) override;
    // ---- IObjectWithSite ----
    Platform::HRESULT SetSite(Platform::IUnknown* site) override;
    Platform::HRESULT GetSite(Platform::REFIID iid, void** site) override;
    // ---- IPersistStream ----
    Platform::HRESULT GetClassID(Platform::CLSID* classId) override = 0;
    Platform::HRESULT IsDirty() override;
    Platform::HRESULT Load(Platform::IStream* stream) override;
    Platform::HRESULT Save(Platform::IStream* stream, std::int32_t clearDirty) override;
    Platform::HRESULT GetSizeMax(std::uint64_t* size) override;
    // ---- IInputObject ----
    Platform::HRESULT UIActivateIO(std::int32_t activate, Platform::MSG* message) override;
    Platform::HRESULT HasFocusIO() override;
    Platform::HRESULT TranslateAcceleratorIO(Platform::MSG* message) override;
    // ---- IContextMenu ----
    Platform::HRESULT QueryContextMenu(Platform::HMENU menu, std::uint32_t index, std::uint32_t firstId,
                                       std::uint32_t lastId, std::uint32_t flags) override;
    Platform::HRESULT InvokeCommand(Platform::CMINVOKECOMMANDINFO* info) override;
    Platform::HRESULT GetCommandString(std::uintptr_t command, std::uint32_t type, std::uint32_t* reserved, char* name,
                                       std::uint32_t size) override;

    // ---- The band's own operations ----
    // Creates the form as a child of the window (HWND_NONE before a site).
    virtual void CreateBandForm(Platform::HWND parent, std::unique_ptr<TBaseExplorerBandFrm>& form) = 0;
    virtual void DoCloseBand();
    virtual void DoGetBandInfo(std::uint32_t viewMode);
    virtual bool HasFocus();

    TBaseExplorerBandFrm* GetBandForm() const noexcept { return m_BandForm.get(); }
    Platform::IUnknown* Site() const noexcept { return m_Site.Get(); }
    Platform::IInputObjectSite* InputObjectSite() const noexcept { return m_InputObjectSite.Get(); }
    Platform::HWND ParentWindow() const noexcept { return m_ParentWindow; }

protected:
    virtual ~TBaseExplorerBand();
    // Raises EBandCheckFailed with the text when the condition is false.
    static void Check(bool condition, const char* text);

private:
    void SetUpForm();
    Platform::HRESULT KeyboardFocusedControl(const Platform::MSG& message, TBandControl& control);

    std::atomic<std::uint32_t> m_References{0};
    std::unique_ptr<TBaseExplorerBandFrm> m_BandForm;
    TComPtr<Platform::IUnknown> m_Site;
    TComPtr<Platform::IInputObjectSite> m_InputObjectSite;
    Platform::HWND m_ParentWindow = Platform::HWND_NONE;
};

} // namespace Pavex
