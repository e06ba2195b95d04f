#include <Pavex/BaseExplorerBandForm.h>

#include <Platform/Utf8.h>

#include <algorithm>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EBandCheckFailed)

TBandControl::~TBandControl() = default;

// ---- the form -------------------------------------------------------------------

TBaseExplorerBandFrm::TBaseExplorerBandFrm() = default;
TBaseExplorerBandFrm::~TBaseExplorerBandFrm() = default;

bool TBaseExplorerBandFrm::IsShortCut(const Platform::MSG&)
{
    return false;
}

bool TBaseExplorerBandFrm::TranslateMessage(const Platform::MSG&)
{
    return false;
}

std::intptr_t TBaseExplorerBandFrm::DefaultHandler(const Platform::MSG&)
{
    return 0;
}

void TBaseExplorerBandFrm::FocusWindow(Platform::HWND) {}

bool TBaseExplorerBandFrm::FocusChange(bool gotFocus, bool, TBandControl*)
{
    if (m_Band == nullptr || m_Band->InputObjectSite() == nullptr)
        return false;
    m_Band->InputObjectSite()->OnFocusChangeIS(m_Band->Identity(), gotFocus ? 1 : 0);
    return true;
}

std::intptr_t TBaseExplorerBandFrm::WndProc(const Platform::MSG& message)
{
    using namespace Platform;
    switch (message.message) {
    case WM_SETFOCUS:
        if (FocusChange(true, false, nullptr))
            return 0;
        return DefaultHandler(message);
    case WM_KILLFOCUS:
        if (FocusChange(false, false, nullptr))
            return 0;
        return DefaultHandler(message);
    case WM_MOUSEACTIVATE:
        FocusChange(true, true, nullptr);
        return DefaultHandler(message);
    case WM_CONTEXTMENU: {
        // Every other context-menu message is handled, starting with the
        // second: the first is the browser's own.
        std::intptr_t result = 0;
        if (m_ContextMenuFlag)
            result = DefaultHandler(message);
        m_ContextMenuFlag = !m_ContextMenuFlag;
        return result;
    }
    default:
        return DefaultHandler(message);
    }
}

std::intptr_t TBaseExplorerBandFrm::SendMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    Platform::MSG msg{};
    msg.hwnd = Handle();
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    return WndProc(msg);
}

bool TBaseExplorerBandFrm::HasFocusedControl() const
{
    for (TBandControl* control : TabOrderList())
        if (control != nullptr && control->Focused())
            return true;
    return false;
}

TBandControl* TBaseExplorerBandFrm::FindNextControl(TBandControl* current, bool forward, bool checkTabStop,
                                                    bool) const
{
    const std::vector<TBandControl*> list = TabOrderList();
    if (list.empty())
        return nullptr;
    const std::size_t count = list.size();
    const auto found = std::find(list.begin(), list.end(), current);
    std::size_t start = found != list.end() ? static_cast<std::size_t>(found - list.begin()) : (forward ? count - 1 : 0);
    std::size_t i = start;
    do {
        i = forward ? (i + 1) % count : (i == 0 ? count - 1 : i - 1);
        TBandControl* control = list[i];
        if (control != nullptr && control->CanFocus() && (!checkTabStop || control->TabStop()))
            return control;
    } while (i != start);
    return nullptr;
}

// ---- the band ---------------------------------------------------------------------

TBaseExplorerBand::TBaseExplorerBand() = default;

TBaseExplorerBand::~TBaseExplorerBand()
{
    m_BandForm.reset();
}

void TBaseExplorerBand::Check(bool condition, const char* text)
{
    if (!condition)
        throw EBandCheckFailed(text);
}

Platform::HRESULT TBaseExplorerBand::QueryInterface(Platform::REFIID iid, void** object)
{
    using namespace Platform;
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    if (iid == IID_IUnknown || iid == IID_IOleWindow || iid == IID_IDockingWindow || iid == IID_IDeskBand)
        *object = static_cast<IDeskBand*>(this);
    else if (iid == IID_IObjectWithSite)
        *object = static_cast<IObjectWithSite*>(this);
    else if (iid == IID_IPersist || iid == IID_IPersistStream)
        *object = static_cast<IPersistStream*>(this);
    else if (iid == IID_IInputObject)
        *object = static_cast<IInputObject*>(this);
    else if (iid == IID_IContextMenu)
        *object = static_cast<IContextMenu*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

std::uint32_t TBaseExplorerBand::AddRef()
{
    return ++m_References;
}

std::uint32_t TBaseExplorerBand::Release()
{
    const std::uint32_t count = --m_References;
    if (count == 0)
        delete this;
    return count;
}

void TBaseExplorerBand::Initialize() {}

void TBaseExplorerBand::SetUpForm()
{
    if (!m_BandForm)
        return;
    m_BandForm->SetBand(this);
    m_BandForm->SetParentWindow(m_ParentWindow);
    m_BandForm->SetVisible(false);
    m_BandForm->AfterCreate();
}

Platform::HRESULT TBaseExplorerBand::GetWindow(Platform::HWND* window)
{
    if (window == nullptr)
        return Platform::E_POINTER;
    if (!m_BandForm) {
        CreateBandForm(Platform::HWND_NONE, m_BandForm);
        SetUpForm();
    }
    Check(m_BandForm != nullptr, "Assigned(FBandForm)");
    *window = m_BandForm->Handle();
    return Platform::S_OK;
}

Platform::HRESULT TBaseExplorerBand::ContextSensitiveHelp(std::int32_t)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT TBaseExplorerBand::ShowDW(std::int32_t show)
{
    if (!m_BandForm)
        return Platform::S_OK;
    if (show != 0) {
        m_BandForm->SetEnabled(true);
        m_BandForm->Show();
        m_BandForm->BandShown();
        m_BandForm->SetVisible(true);
    } else {
        if (m_InputObjectSite)
            m_InputObjectSite->OnFocusChangeIS(Identity(), 0);
        m_BandForm->SetEnabled(false);
        m_BandForm->BandHidden();
        m_BandForm->SetVisible(false);
    }
    return Platform::S_OK;
}

Platform::HRESULT TBaseExplorerBand::CloseDW(std::uint32_t)
{
    if (m_BandForm)
        m_BandForm->BandClosing();
    ShowDW(0);
    m_InputObjectSite.Reset();
    m_Site.Reset();
    if (m_BandForm)
        DoCloseBand();
    return Platform::S_OK;
}

Platform::HRESULT TBaseExplorerBand::ResizeBorderDW(const Platform::RECT*, Platform::IUnknown* site, std::int32_t)
{
    // The site is referenced and released, nothing more.
    TComPtr<Platform::IUnknown> held(site);
    return Platform::E_NOTIMPL;
}

Platform::HRESULT TBaseExplorerBand::GetBandInfo(std::uint32_t, std::uint32_t viewMode, Platform::DESKBANDINFO* info)
{
    using namespace Platform;
    if (info == nullptr)
        return E_POINTER;
    const std::u16string title = m_BandForm ? WidenUtf8(m_BandForm->Caption()) : std::u16string();
    const std::size_t length = std::min<std::size_t>(title.size(), 255);
    std::copy_n(title.data(), length, info->wszTitle);
    info->wszTitle[length] = u'\0';
    // An empty caption flips the title bit (it does not merely clear it).
    if (title.empty())
        info->dwMask ^= DBIM_TITLE;
    if ((info->dwMask & DBIM_MODEFLAGS) != 0)
        info->dwModeFlags = DBIMF_NORMAL;
    // The host's own background.
    if ((info->dwMask & DBIM_BKCOLOR) != 0)
        info->dwMask &= ~DBIM_BKCOLOR;
    const std::int32_t minWidth = m_BandForm ? m_BandForm->MinWidth() : 0;
    const std::int32_t idealWidth = m_BandForm ? m_BandForm->IdealWidth() : 0;
    switch (viewMode) {
    case DBIF_VIEWMODE_NORMAL:
        info->ptMinSize = POINTL{minWidth, 23};
        info->ptMaxSize = POINTL{-1, 23};
        info->ptIntegral = POINTL{1, 1};
        info->ptActual = POINTL{idealWidth, 23};
        break;
    case DBIF_VIEWMODE_VERTICAL:
        info->ptMinSize = POINTL{23, 23};
        info->ptMaxSize = POINTL{23, 23};
        info->ptIntegral = POINTL{1, 1};
        info->ptActual = POINTL{idealWidth, 23};
        info->dwMask &= ~DBIM_TITLE;
        break;
    case DBIF_VIEWMODE_FLOATING:
        info->ptMinSize = POINTL{200, 200};
        info->ptMaxSize = POINTL{200, 200};
        info->ptActual = POINTL{200, 200};
        break;
    default:
        break;
    }
    DoGetBandInfo(viewMode);
    return S_OK;
}

void TBaseExplorerBand::DoGetBandInfo(std::uint32_t) {}

Platform::HRESULT TBaseExplorerBand::SetSite(Platform::IUnknown* site)
{
    using namespace Platform;
    if (site == nullptr)
        return S_OK; // the site stays until CloseDW
    try {
        m_ParentWindow = HWND_NONE;
        TComPtr<IOleWindow> window = QueryFor<IOleWindow>(site, IID_IOleWindow);
        Check(static_cast<bool>(window), "Assigned(OleWindow)");
        if (FAILED(window->GetWindow(&m_ParentWindow)))
            m_ParentWindow = HWND_NONE;
        if (m_ParentWindow == HWND_NONE)
            return E_FAIL;
        m_Site = TComPtr<IUnknown>(site);
        m_InputObjectSite.Reset();
        m_InputObjectSite = QueryFor<IInputObjectSite>(site, IID_IInputObjectSite);
        if (!m_BandForm) {
            CreateBandForm(m_ParentWindow, m_BandForm);
            SetUpForm();
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

Platform::HRESULT TBaseExplorerBand::GetSite(Platform::REFIID iid, void** site)
{
    if (site == nullptr)
        return Platform::E_POINTER;
    *site = nullptr;
    if (!m_Site)
        return Platform::E_FAIL;
    return m_Site->QueryInterface(iid, site);
}

Platform::HRESULT TBaseExplorerBand::IsDirty()
{
    return Platform::S_FALSE;
}

Platform::HRESULT TBaseExplorerBand::Load(Platform::IStream*)
{
    return Platform::S_OK;
}

Platform::HRESULT TBaseExplorerBand::Save(Platform::IStream*, std::int32_t)
{
    return Platform::S_OK;
}

Platform::HRESULT TBaseExplorerBand::GetSizeMax(std::uint64_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT TBaseExplorerBand::UIActivateIO(std::int32_t activate, Platform::MSG*)
{
    if (m_BandForm && activate != 0)
        m_BandForm->SendMessage(Platform::WM_SETFOCUS, 0, 0);
    return Platform::S_OK;
}

bool TBaseExplorerBand::HasFocus()
{
    return m_BandForm && m_BandForm->HasFocusedControl();
}

Platform::HRESULT TBaseExplorerBand::HasFocusIO()
{
    return m_BandForm && HasFocus() ? Platform::S_OK : Platform::S_FALSE;
}

Platform::HRESULT TBaseExplorerBand::KeyboardFocusedControl(const Platform::MSG& message, TBandControl& control)
{
    using namespace Platform;
    TBaseExplorerBandFrm& form = *m_BandForm;
    const std::uint32_t key = static_cast<std::uint32_t>(message.wParam);
    if (message.message == WM_CHAR && key == VK_RETURN) {
        control.Perform(CM_DIALOGKEY, VK_RETURN, 0);
        control.Perform(CM_CHILDKEY, VK_RETURN, reinterpret_cast<std::intptr_t>(&control));
        return S_FALSE;
    }
    if (message.message == WM_KEYDOWN && key == VK_BACK) {
        control.Perform(WM_CHAR, VK_BACK, 0);
        return S_OK;
    }
    if (message.message == WM_KEYUP && key == VK_TAB)
        return S_OK;
    if (message.message == WM_KEYDOWN && key != VK_TAB) {
        HRESULT result = S_OK;
        const bool ctrl = form.KeyDown(VK_CONTROL);
        const bool shift = form.KeyDown(VK_SHIFT);
        if ((ctrl && key == 'V') || (shift && key == VK_INSERT))
            control.Perform(WM_PASTE, 0, 0);
        else if ((ctrl && key == 'C') || (ctrl && key == VK_INSERT))
            control.Perform(WM_COPY, 0, 0);
        else if ((ctrl && key == 'X') || (shift && key == VK_DELETE))
            control.Perform(WM_CUT, 0, 0);
        else if (ctrl && key == 'A')
            control.Perform(EM_SETSEL, 0, -1);
        else if (ctrl && key == 'Z')
            control.Perform(WM_UNDO, 0, 0);
        else
            result = S_FALSE;
        if (form.IsShortCut(message))
            result = S_OK;
        switch (key) {
        case VK_UP:
        case VK_DOWN:
        case VK_LEFT:
        case VK_RIGHT:
        case VK_HOME:
        case VK_END:
        case VK_DELETE:
        case VK_PRIOR:
        case VK_NEXT:
            control.Perform(message.message, key, static_cast<std::intptr_t>(key));
            control.Perform(CM_CHILDKEY, key, static_cast<std::intptr_t>(key));
            result = S_OK;
            break;
        default:
            break;
        }
        if (result == S_FALSE) {
            const MSG copy = message;
            if (form.TranslateMessage(copy)) {
                control.Perform(WM_KEYDOWN, message.wParam, message.lParam);
                control.Perform(message.message, message.wParam, message.lParam);
                control.Perform(WM_KEYUP, message.wParam, message.lParam);
                result = S_OK;
            }
        }
        return result;
    }
    if (message.message == WM_KEYDOWN && key == VK_TAB && !form.KeyDown(VK_CONTROL) && !form.KeyDown(VK_MENU)) {
        const bool forward = !form.KeyDown(VK_SHIFT);
        const std::vector<TBandControl*> list = form.TabOrderList();
        std::ptrdiff_t first = -1;
        std::ptrdiff_t last = -1;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (list[i] != nullptr && list[i]->CanFocus() && list[i]->TabStop()) {
                if (first < 0)
                    first = static_cast<std::ptrdiff_t>(i);
                last = static_cast<std::ptrdiff_t>(i);
            }
        TBandControl* next = form.FindNextControl(&control, forward, true, false);
        if (next == nullptr)
            return S_FALSE;
        next->SetFocus();
        const std::ptrdiff_t index = std::find(list.begin(), list.end(), next) - list.begin();
        // Wrapped: the browser moves the focus out of the band.
        if ((forward && index == first) || (!forward && index == last))
            return S_FALSE;
        return S_OK;
    }
    return S_FALSE;
}

Platform::HRESULT TBaseExplorerBand::TranslateAcceleratorIO(Platform::MSG* message)
{
    using namespace Platform;
    if (!m_BandForm || message == nullptr)
        return S_FALSE;
    TBandControl* current = m_BandForm->ActiveControl();
    if (HasFocus() && current != nullptr)
        return KeyboardFocusedControl(*message, *current);
    TBandControl* next = m_BandForm->FindNextControl(nullptr, !m_BandForm->KeyDown(VK_SHIFT), true, false);
    if (next == nullptr)
        return S_FALSE;
    m_BandForm->SendMessage(WM_SETFOCUS, 0, 0);
    next->SetFocus();
    return S_OK;
}

Platform::HRESULT TBaseExplorerBand::QueryContextMenu(Platform::HMENU menu, std::uint32_t index, std::uint32_t firstId,
                                                      std::uint32_t, std::uint32_t)
{
    using namespace Platform;
    Check(m_BandForm != nullptr, "Assigned(BandForm)");
    TBandPopupMenu* popup = m_BandForm->ActivePopup;
    if (popup == nullptr)
        return 0;
    if (m_BandForm->OnPopup) {
        bool doPopup = true;
        m_BandForm->OnPopup(this, doPopup);
        if (!doPopup)
            return 0;
    }
    if (popup->OnPopup)
        popup->OnPopup(*popup);
    std::uint32_t i = 0;
    for (const TBandMenuItem& item : popup->Items) {
        Check(item.Items.empty(), "Sub-menus are not supported within BaseExplorerBandForm pop-up.");
        if (item.Visible && menu != nullptr) {
            std::uint32_t flags = 0;
            if (item.Caption == "-")
                flags |= MF_SEPARATOR;
            if (item.RadioItem)
                flags |= MFT_RADIOCHECK;
            if (item.Break == TBandMenuItem::mbBreak)
                flags |= MF_MENUBREAK;
            else if (item.Break == TBandMenuItem::mbBarBreak)
                flags |= MF_MENUBARBREAK;
            if (item.Checked)
                flags |= MF_CHECKED;
            if (!item.Enabled)
                flags |= MF_GRAYED | MF_DISABLED;
            if (item.Default)
                flags |= MFS_DEFAULT;
            menu->InsertMenu(index, flags, firstId + i, WidenUtf8(item.Caption));
        }
        ++i;
    }
    return static_cast<HRESULT>(i);
}

Platform::HRESULT TBaseExplorerBand::InvokeCommand(Platform::CMINVOKECOMMANDINFO* info)
{
    using namespace Platform;
    if (info == nullptr || !m_BandForm || m_BandForm->ActivePopup == nullptr)
        return E_FAIL;
    if ((info->verb >> 16) != 0)
        return E_FAIL; // a verb given as text
    const std::size_t command = info->verb & 0xFFFF;
    TBandPopupMenu& popup = *m_BandForm->ActivePopup;
    if (command >= popup.Items.size())
        return E_FAIL;
    if (popup.Items[command].OnClick)
        popup.Items[command].OnClick();
    return S_OK;
}

Platform::HRESULT TBaseExplorerBand::GetCommandString(std::uintptr_t, std::uint32_t, std::uint32_t*, char*,
                                                      std::uint32_t)
{
    return Platform::E_NOTIMPL;
}

void TBaseExplorerBand::DoCloseBand()
{
    if (m_BandForm)
        m_BandForm->BandClosed();
}

} // namespace Pavex
