#include <Pavex/WebBrowserExplorerBandForm.h>

#include <Platform/ComConnectionPoints.h>

namespace Pavex {

namespace WebBandDetail {

using namespace Platform;

// The value a by-reference argument points at, as a variant of its own.
void Dereference(const VARIANT& argument, VARIANT& value)
{
    VariantInit(&value);
    if ((argument.vt & VT_BYREF) == 0) {
        VariantCopy(&value, &argument);
        return;
    }
    const VARTYPE base = static_cast<VARTYPE>(argument.vt & ~VT_BYREF);
    if (base == VT_VARIANT) {
        if (argument.pvarVal != nullptr)
            VariantCopy(&value, argument.pvarVal);
        return;
    }
    if (argument.byref != nullptr && FAILED(VariantChangeType(&value, &argument, 0, base)))
        VariantInit(&value);
}

// Gives a by-reference argument the value, in the argument's own type.
void WriteBack(VARIANT& argument, const VARIANT& value)
{
    if ((argument.vt & VT_BYREF) == 0 || argument.byref == nullptr)
        return;
    const VARTYPE base = static_cast<VARTYPE>(argument.vt & ~VT_BYREF);
    if (base == VT_VARIANT) {
        VariantCopy(argument.pvarVal, &value);
        return;
    }
    VARIANT converted;
    VariantInit(&converted);
    if (base == value.vt)
        VariantCopy(&converted, &value);
    else if (FAILED(VariantChangeType(&converted, &value, 0, base)))
        return;
    switch (base) {
    case VT_I2:
        *argument.piVal = converted.iVal;
        break;
    case VT_I4:
        *argument.plVal = converted.lVal;
        break;
    case VT_R4:
        *argument.pfltVal = converted.fltVal;
        break;
    case VT_R8:
        *argument.pdblVal = converted.dblVal;
        break;
    case VT_CY:
        *argument.pcyVal = converted.cyVal;
        break;
    case VT_DATE:
        *argument.pdate = converted.date;
        break;
    case VT_BSTR:
        SysFreeString(*argument.pbstrVal);
        *argument.pbstrVal = converted.bstrVal;
        converted.vt = VT_EMPTY;
        break;
    case VT_DISPATCH:
        if (*argument.ppdispVal != nullptr)
            (*argument.ppdispVal)->Release();
        *argument.ppdispVal = converted.pdispVal;
        converted.vt = VT_EMPTY;
        break;
    case VT_UNKNOWN:
        if (*argument.ppunkVal != nullptr)
            (*argument.ppunkVal)->Release();
        *argument.ppunkVal = converted.punkVal;
        converted.vt = VT_EMPTY;
        break;
    case VT_ERROR:
        *argument.pscode = converted.scode;
        break;
    case VT_BOOL:
        *argument.pboolVal = converted.boolVal;
        break;
    case VT_I1:
        *argument.pcVal = converted.cVal;
        break;
    case VT_UI1:
        *argument.pbVal = converted.bVal;
        break;
    case VT_UI2:
        *argument.puiVal = converted.uiVal;
        break;
    case VT_UI4:
        *argument.pulVal = converted.ulVal;
        break;
    case VT_INT:
        *argument.pintVal = converted.intVal;
        break;
    case VT_UINT:
        *argument.puintVal = converted.uintVal;
        break;
    default:
        break;
    }
    VariantClear(&converted);
}

std::int32_t Integer(const VARIANT& value)
{
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_I4)))
        return 0;
    return converted.lVal;
}

bool Boolean(const VARIANT& value)
{
    VARIANT converted;
    VariantInit(&converted);
    if (FAILED(VariantChangeType(&converted, &value, 0, VT_BOOL)))
        return false;
    return converted.boolVal != VARIANT_FALSE;
}

} // namespace WebBandDetail

// ---- the form ------------------------------------------------------------------

TWebBrowserExplorerBandFrm::TWebBrowserExplorerBandFrm() = default;
TWebBrowserExplorerBandFrm::~TWebBrowserExplorerBandFrm() = default;

TWebBrowserExplorerBand* TWebBrowserExplorerBandFrm::GetWebBand() const
{
    auto* band = dynamic_cast<TWebBrowserExplorerBand*>(GetBand());
    if (band == nullptr)
        throw EBandCheckFailed("PRE: GetBandForm as TWebBrowserExplorerBand");
    return band;
}

Platform::IWebBrowser2* TWebBrowserExplorerBandFrm::GetBrowser() const
{
    auto* band = dynamic_cast<TWebBrowserExplorerBand*>(GetBand());
    return band != nullptr ? band->Browser() : nullptr;
}

// ---- the band --------------------------------------------------------------------

TWebBrowserExplorerBand::TWebBrowserExplorerBand() = default;

TWebBrowserExplorerBand::~TWebBrowserExplorerBand()
{
    Unadvise();
}

Platform::HRESULT TWebBrowserExplorerBand::QueryInterface(Platform::REFIID iid, void** object)
{
    using namespace Platform;
    if (object == nullptr)
        return E_POINTER;
    if (iid == IID_IDispatch || iid == DIID_DWebBrowserEvents2) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    return TBaseExplorerBand::QueryInterface(iid, object);
}

void TWebBrowserExplorerBand::CreateBandForm(Platform::HWND, std::unique_ptr<TBaseExplorerBandFrm>&) {}

Platform::HRESULT TWebBrowserExplorerBand::SetSite(Platform::IUnknown* site)
{
    using namespace Platform;
    const HRESULT result = TBaseExplorerBand::SetSite(site);
    if (FAILED(result))
        return result;
    if (site == nullptr)
        return S_OK;
    try {
        TComPtr<IOleCommandTarget> target = QueryFor<IOleCommandTarget>(site, IID_IOleCommandTarget);
        TComPtr<IServiceProvider> provider = QueryFor<IServiceProvider>(target.Get(), IID_IServiceProvider);
        Check(static_cast<bool>(provider), "Assigned(SP)");
        TComPtr<IWebBrowser2> browser;
        if (FAILED(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2,
                                          reinterpret_cast<void**>(browser.Out()))))
            browser.Reset();
        Check(static_cast<bool>(browser), "Assigned(FBrowser)");
        Unadvise();
        m_Browser = browser;
        TComPtr<IConnectionPointContainer> container =
            QueryFor<IConnectionPointContainer>(m_Browser.Get(), IID_IConnectionPointContainer);
        Check(static_cast<bool>(container), "Assigned(CPC)");
        TComPtr<IConnectionPoint> point;
        if (FAILED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Out())))
            point.Reset();
        Check(static_cast<bool>(point), "Assigned(CC)");
        std::uint32_t cookie = 0;
        if (SUCCEEDED(point->Advise(Identity(), &cookie)))
            m_Cookie = cookie;
        if (GetBandForm() != nullptr) {
            auto* form = dynamic_cast<TWebBrowserExplorerBandFrm*>(GetBandForm());
            Check(form != nullptr, "PRE: GetBandForm as TWebBrowserExplorerBandFrm");
            form->BrowserConnected();
        }
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}

void TWebBrowserExplorerBand::Unadvise()
{
    using namespace Platform;
    if (!m_Browser)
        return;
    TComPtr<IConnectionPointContainer> container =
        QueryFor<IConnectionPointContainer>(m_Browser.Get(), IID_IConnectionPointContainer);
    if (container && m_Cookie != 0) {
        TComPtr<IConnectionPoint> point;
        if (SUCCEEDED(container->FindConnectionPoint(DIID_DWebBrowserEvents2, point.Out())) && point)
            point->Unadvise(m_Cookie);
    }
    m_Cookie = 0;
    m_Browser.Reset();
}

Platform::HRESULT TWebBrowserExplorerBand::CloseDW(std::uint32_t reserved)
{
    const Platform::HRESULT result = TBaseExplorerBand::CloseDW(reserved);
    Unadvise();
    return result;
}

void TWebBrowserExplorerBand::DoCloseBand()
{
    using namespace Platform;
    try {
        if (m_Browser) {
            if (GetBandForm() != nullptr)
                GetBandForm()->SendMessage(WM_KILLFOCUS, 0, 0);
            VARIANT_BOOL visible = VARIANT_FALSE;
            if (SUCCEEDED(m_Browser->get_Visible(&visible)) && visible != VARIANT_FALSE) {
                std::intptr_t window = 0;
                if (SUCCEEDED(m_Browser->get_HWND(&window)) && window != 0 && GetBandForm() != nullptr)
                    GetBandForm()->FocusWindow(static_cast<HWND>(window));
            }
        }
    } catch (...) {
        // A browser already gone does not stop the close.
    }
    TBaseExplorerBand::DoCloseBand();
}

Platform::HRESULT TWebBrowserExplorerBand::GetTypeInfoCount(std::uint32_t*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT TWebBrowserExplorerBand::GetTypeInfo(std::uint32_t, Platform::LCID, Platform::ITypeInfo**)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT TWebBrowserExplorerBand::GetIDsOfNames(Platform::REFIID, Platform::OLECHAR**, std::uint32_t,
                                                         Platform::LCID, Platform::DISPID*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT TWebBrowserExplorerBand::Invoke(Platform::DISPID member, Platform::REFIID, Platform::LCID,
                                                  std::uint16_t, Platform::DISPPARAMS* parameters,
                                                  Platform::VARIANT*, Platform::EXCEPINFO*, std::uint32_t*)
{
    using namespace Platform;
    const std::uint32_t count = parameters != nullptr ? parameters->cArgs : 0;
    if (count > 0 && parameters->rgvarg == nullptr)
        return E_INVALIDARG;
    Arguments arguments(count);
    for (std::uint32_t i = 0; i < count; ++i)
        WebBandDetail::Dereference(parameters->rgvarg[count - 1 - i], arguments[i]);
    HRESULT result = S_OK;
    try {
        result = DoInvoke(member, arguments);
    } catch (...) {
        result = DISP_E_EXCEPTION;
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        WebBandDetail::WriteBack(parameters->rgvarg[count - 1 - i], arguments[i]);
        VariantClear(&arguments[i]);
    }
    return result;
}

Platform::HRESULT TWebBrowserExplorerBand::DoInvoke(Platform::DISPID member, Arguments& arguments)
{
    using namespace Platform;
    using WebBandDetail::Boolean;
    using WebBandDetail::Integer;
    // A missing argument reads as an empty value.
    VARIANT empty;
    VariantInit(&empty);
    auto at = [&](std::size_t i) -> VARIANT& { return i < arguments.size() ? arguments[i] : empty; };
    switch (member) {
    case DISPID_STATUSTEXTCHANGE:
        if (OnStatusTextChange)
            OnStatusTextChange(*this, at(0));
        return S_OK;
    case DISPID_DOWNLOADCOMPLETE:
        if (OnDownloadComplete)
            OnDownloadComplete(*this, arguments);
        return S_OK;
    case DISPID_COMMANDSTATECHANGE:
        if (OnCommandStateChange)
            OnCommandStateChange(*this, Integer(at(0)), Boolean(at(1)));
        return S_OK;
    case DISPID_DOWNLOADBEGIN:
        if (OnDownloadBegin)
            OnDownloadBegin(*this, arguments);
        return S_OK;
    case DISPID_PROGRESSCHANGE:
        if (OnProgressChange)
            OnProgressChange(*this, Integer(at(0)), Integer(at(1)));
        return S_OK;
    case DISPID_PROPERTYCHANGE:
        if (OnPropertyChange)
            OnPropertyChange(*this, at(0));
        return S_OK;
    case DISPID_TITLECHANGE:
        if (OnTitleChange)
            OnTitleChange(*this, at(0));
        return S_OK;
    case DISPID_BEFORENAVIGATE2:
        if (OnBeforeNavigate2)
            OnBeforeNavigate2(*this, at(0), at(1), at(2), at(3), at(4), at(5), at(6));
        return S_OK;
    case DISPID_NEWWINDOW2:
        if (OnNewWindow2)
            OnNewWindow2(*this, at(0), at(1));
        return S_OK;
    case DISPID_NAVIGATECOMPLETE2:
        if (OnNavigateComplete2)
            OnNavigateComplete2(*this, at(0), at(1));
        return S_OK;
    case DISPID_DOCUMENTCOMPLETE:
        if (OnDocumentComplete)
            OnDocumentComplete(*this, at(0), at(1));
        return S_OK;
    default:
        return DISP_E_MEMBERNOTFOUND;
    }
}

} // namespace Pavex
