#include <Pavex/PavexIETools.h>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EIntfCastError)

TComPtr<Platform::IWebBrowser2> TopLevelBrowser(Platform::IWebBrowser2* browser)
{
    using namespace Platform;
    PAVEX_PRE(browser != nullptr, "Assigned(ABrowser)");
    TComPtr<IDispatch> dispatch;
    CheckHResult(browser->get_Document(dispatch.Out()));
    TComPtr<IHTMLDocument2> document = QueryFor<IHTMLDocument2>(dispatch.Get(), IID_IHTMLDocument2);
    if (!document)
        throw EIntfCastError("Interface not supported");
    TComPtr<IHTMLWindow2> window;
    CheckHResult(document->get_parentWindow(window.Out()));
    if (!window)
        throw EIntfCastError("Interface not supported");
    for (int step = 0; step < MAX_PARENT_STEPS; ++step) {
        TComPtr<IHTMLWindow2> parent;
        CheckHResult(window->get_parent(parent.Out()));
        if (!parent || parent.Get() == window.Get())
            break;
        window = parent;
    }
    TComPtr<IServiceProvider> provider = QueryFor<IServiceProvider>(window.Get(), IID_IServiceProvider);
    if (!provider)
        throw EIntfCastError("Interface not supported");
    TComPtr<IWebBrowser2> result;
    CheckHResult(provider->QueryService(SID_SWebBrowserApp, IID_IWebBrowser2, reinterpret_cast<void**>(result.Out())));
    PAVEX_POST(result, "Assigned(Result)");
    if (!result)
        throw EPavexHResultException(E_NOINTERFACE);
    return result;
}

} // namespace Pavex
