#pragma once
// The band of a web browser: finds the hosting browser through its site
// (IOleCommandTarget, IServiceProvider, SID_SWebBrowserApp), receives the
// browser's events (DWebBrowserEvents2 through IDispatch) and hands them to
// its eleven handlers, and gives the focus back to the browser's window when
// it closes.

#include <Pavex/BaseExplorerBandForm.h>

#include <functional>
#include <vector>

namespace Pavex {

class TWebBrowserExplorerBand;

class PAVEX_EXPORT TWebBrowserExplorerBandFrm : public TBaseExplorerBandFrm {
public:
    TWebBrowserExplorerBandFrm();
    ~TWebBrowserExplorerBandFrm() override;

    // Once the band has found the browser.
    virtual void BrowserConnected() {}
    // The band's browser, null while it has none.
    Platform::IWebBrowser2* GetBrowser() const;
    // Precondition "PRE: GetBandForm as TWebBrowserExplorerBand".
    TWebBrowserExplorerBand* GetWebBand() const;
};

class PAVEX_EXPORT TWebBrowserExplorerBand : public TBaseExplorerBand, public Platform::IDispatch {
public:
    using Arguments = std::vector<Platform::VARIANT>;
    using Band = TWebBrowserExplorerBand;

    TWebBrowserExplorerBand();

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override { return TBaseExplorerBand::AddRef(); }
    std::uint32_t Release() override { return TBaseExplorerBand::Release(); }

    Platform::HRESULT CloseDW(std::uint32_t reserved) override;
    Platform::HRESULT SetSite(Platform::IUnknown* site) override;
    // No form of its own: the concrete band makes one.
    void CreateBandForm(Platform::HWND parent, std::unique_ptr<TBaseExplorerBandFrm>& form) override;
    void DoCloseBand() override;

    // ---- IDispatch: the browser's events ----
    Platform::HRESULT GetTypeInfoCount(std::uint32_t* count) override;
    Platform::HRESULT GetTypeInfo(std::uint32_t index, Platform::LCID locale, Platform::ITypeInfo** info) override;
    Platform::HRESULT GetIDsOfNames(Platform::REFIID reserved, Platform::OLECHAR** names, std::uint32_t count,
                                    Platform::LCID locale, Platform::DISPID* ids) override;
    // Copies the arguments (given last first) into an array in source
    // order, runs DoInvoke, and gives every by-reference argument the
    // value its handler left, in the argument's own type.
    Platform::HRESULT Invoke(Platform::DISPID member, Platform::REFIID reserved, Platform::LCID locale,
                             std::uint16_t flags, Platform::DISPPARAMS* parameters, Platform::VARIANT* result,
                             Platform::EXCEPINFO* exception, std::uint32_t* argumentError) override;
    // Calls the event's handler when one is set; DISP_E_MEMBERNOTFOUND for
    // an unknown dispatch id.
    virtual Platform::HRESULT DoInvoke(Platform::DISPID member, Arguments& arguments);

    Platform::IWebBrowser2* Browser() const noexcept { return m_Browser.Get(); }
    std::uint32_t Cookie() const noexcept { return m_Cookie; }

    // The handlers, by dispatch id: 102, 104, 105, 106, 108, 112, 113, 250,
    // 251, 252, 259.
    std::function<void(Band&, const Platform::VARIANT& text)> OnStatusTextChange;
    std::function<void(Band&, Arguments& arguments)> OnDownloadComplete;
    std::function<void(Band&, std::int32_t command, bool enable)> OnCommandStateChange;
    std::function<void(Band&, Arguments& arguments)> OnDownloadBegin;
    std::function<void(Band&, std::int32_t progress, std::int32_t maximum)> OnProgressChange;
    std::function<void(Band&, const Platform::VARIANT& property)> OnPropertyChange;
    std::function<void(Band&, const Platform::VARIANT& title)> OnTitleChange;
    std::function<void(Band&, Platform::VARIANT& dispatch, Platform::VARIANT& url, Platform::VARIANT& flags,
                       Platform::VARIANT& targetFrameName, Platform::VARIANT& postData, Platform::VARIANT& headers,
                       Platform::VARIANT& cancel)>
        OnBeforeNavigate2;
    std::function<void(Band&, Platform::VARIANT& dispatch, Platform::VARIANT& cancel)> OnNewWindow2;
    std::function<void(Band&, Platform::VARIANT& dispatch, Platform::VARIANT& url)> OnNavigateComplete2;
    std::function<void(Band&, Platform::VARIANT& dispatch, Platform::VARIANT& url)> OnDocumentComplete;

protected:
    ~TWebBrowserExplorerBand() override;

private:
    void Unadvise();

    TComPtr<Platform::IWebBrowser2> m_Browser;
    std::uint32_t m_Cookie = 0;
};

} // namespace Pavex
