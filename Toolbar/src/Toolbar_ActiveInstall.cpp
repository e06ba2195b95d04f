#include <ZorvoExplorerToolbar/Toolbar_ActiveInstall.h>
#include <ZorvoExplorerToolbar/Toolbar_Config.h>
#include <ZorvoExplorerToolbar/Toolbar_Install.h>

#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexVersionInfo.h>

#include <Platform/Utf8.h>

namespace Toolbar {

namespace ActiveInstallDetail {

using GS = Settings::TToolbarConfigGlobalSystemSection;

const GS::Index PARAMETER_INDEXES[7] = {GS::ConfigURL,          GS::InstalledPageURL,    GS::UninstalledPageURL,
                                        GS::ConfirmUninstallMsg, GS::UninstallSuccessMsg, GS::UninstallFailureMsg,
                                        GS::AdditionalInstallDomains};

std::string Text(const Platform::VARIANT& value)
{
    if (value.vt == Platform::VT_BSTR)
        return Platform::NarrowToUtf8(std::u16string(value.bstrVal != nullptr ? value.bstrVal : u"",
                                                     value.bstrVal != nullptr ? Platform::SysStringLen(value.bstrVal) : 0));
    Platform::VARIANT converted;
    Platform::VariantInit(&converted);
    if (Platform::FAILED(Platform::VariantChangeType(&converted, &value, 0, Platform::VT_BSTR)))
        return {};
    std::string text = Platform::NarrowToUtf8(
        std::u16string(converted.bstrVal, Platform::SysStringLen(converted.bstrVal)));
    Platform::VariantClear(&converted);
    return text;
}

} // namespace ActiveInstallDetail

const char16_t* const TToolbarInstaller::PARAMETER_NAMES[7] = {
    u"ConfigURL",           u"InstalledPageURL",    u"UninstalledPageURL", u"ConfirmUninstallMsg",
    u"UninstallSuccessMsg", u"UninstallFailureMsg", u"AdditionalInstallDomains"};

const VorskCOM::DispatchTable& TToolbarInstaller::Table()
{
    using VorskCOM::DispatchGet;
    using VorskCOM::DispatchMethod;
    static const VorskCOM::DispatchTable table{
        DispatchMethod<&IToolbarInstaller::Install>(u"Install", DISPID_TOOLBAR_INSTALL),
        DispatchMethod<&IToolbarInstaller::ShowToolbar>(u"ShowToolbar", DISPID_TOOLBAR_SHOWTOOLBAR),
        DispatchMethod<&IToolbarInstaller::Uninstall>(u"Uninstall", DISPID_TOOLBAR_UNINSTALL),
        DispatchGet<&IToolbarInstaller::get_Installed>(u"Installed", DISPID_TOOLBAR_INSTALLED)
            .Returns(Platform::VT_BOOL),
        DispatchGet<&IToolbarInstaller::get_BuildNumber>(u"BuildNumber", DISPID_TOOLBAR_BUILDNUMBER),
    };
    return table;
}

TToolbarInstaller::TToolbarInstaller() = default;
TToolbarInstaller::~TToolbarInstaller() = default;

bool TToolbarInstaller::PageAllowed() const
{
    std::string domain;
    if (!TToolbarInstall::PageDomain(m_Browser.Get(), domain))
        return false;
    return TToolbarInstall::DomainAllowed(domain);
}

Platform::HRESULT TToolbarInstaller::Install()
{
    return Guard([&]() -> Platform::HRESULT {
        if (!m_Browser)
            return Platform::E_UNEXPECTED;
        if (!PageAllowed())
            return ReportError(u"This page may not install the toolbar: its domain is not allowed.",
                               Platform::E_ACCESSDENIED);
        if (!TToolbarInstall::MachineSettingsWritable())
            return ReportError(u"The toolbar cannot be installed: the machine's settings cannot be written by this "
                               u"user.",
                               Platform::E_ACCESSDENIED);
        try {
            using GS = ActiveInstallDetail::GS;
            GS& global = Settings::ToolbarSettings().GlobalSystem();
            std::string domain;
            if (TToolbarInstall::PageDomain(m_Browser.Get(), domain)) {
                global.SetString(GS::InstallDomain, domain);
                global.SetBoolean(GS::InstallDomainSet, true);
            } else {
                global.SetString(GS::InstallDomain, "");
                global.SetBoolean(GS::InstallDomainSet, false);
            }
            if (m_Params) {
                for (int i = 0; i < 7; ++i)
                    global.SetString(ActiveInstallDetail::PARAMETER_INDEXES[i],
                                     m_Params->Value(Platform::NarrowToUtf8(PARAMETER_NAMES[i])));
            }
            TToolbarInstall::DownloadConfig();
            ShowToolbar();
            global.SetBoolean(GS::InstallDone, true);
            std::string page = global.GetString(GS::InstalledPageURL);
            if (page.empty())
                page = "about:blank";
            // The installed page in a new window; the calling page stays.
            Pavex::TComPtr<Platform::IWebBrowser2> window = TToolbarInstall::NewBrowser();
            if (!window)
                window = m_Browser;
            TToolbarInstall::ShowBand(window.Get(), true);
            window->put_Visible(Platform::VARIANT_TRUE);
            const std::u16string url = Platform::WidenUtf8(page);
            Pavex::TBStrArg address(url);
            window->Navigate(address, nullptr, nullptr, nullptr, nullptr);
            return Platform::S_OK;
        } catch (...) {
            return Platform::E_UNEXPECTED;
        }
    });
}

Platform::HRESULT TToolbarInstaller::ShowToolbar()
{
    return Guard([&]() -> Platform::HRESULT {
        if (!m_Browser)
            return Platform::E_UNEXPECTED;
        if (!PageAllowed())
            return Platform::E_ACCESSDENIED;
        try {
            TToolbarInstall::ShowBand(m_Browser.Get(), true);
            return Platform::S_OK;
        } catch (...) {
            return Platform::E_UNEXPECTED;
        }
    });
}

Platform::HRESULT TToolbarInstaller::Uninstall()
{
    return Guard([&]() -> Platform::HRESULT {
        if (!m_Browser)
            return Platform::E_UNEXPECTED;
        if (!PageAllowed())
            return Platform::E_ACCESSDENIED;
        try {
            return TToolbarInstall::UninstallToolbar(Platform::HWND_NONE, m_Browser.Get()) ? Platform::S_OK
                                                                                         : Platform::S_FALSE;
        } catch (...) {
            return Platform::E_UNEXPECTED;
        }
    });
}

Platform::HRESULT TToolbarInstaller::get_Installed(Platform::VARIANT_BOOL* value)
{
    return Guard([&]() -> Platform::HRESULT {
        VorskCOM::CheckPointer(value);
        if (!m_Browser)
            return Platform::E_UNEXPECTED;
        if (!PageAllowed())
            return Platform::E_ACCESSDENIED;
        try {
            *value = Settings::ToolbarSettings().GlobalSystem().GetBoolean(ActiveInstallDetail::GS::InstallDone)
                         ? Platform::VARIANT_TRUE
                         : Platform::VARIANT_FALSE;
            return Platform::S_OK;
        } catch (...) {
            return Platform::E_UNEXPECTED;
        }
    });
}

Platform::HRESULT TToolbarInstaller::get_BuildNumber(std::int32_t* value)
{
    return Guard([&]() -> Platform::HRESULT {
        VorskCOM::CheckPointer(value);
        try {
            Pavex::TFileVersionInfo info(TToolbarInstall::ModulePath());
            std::int32_t number = 0;
            if (!Pavex::TryStrToInt(info.GetValue("BuildNumber"), number))
                return Platform::E_FAIL;
            *value = number;
            return Platform::S_OK;
        } catch (...) {
            return Platform::E_FAIL;
        }
    });
}

Platform::HRESULT TToolbarInstaller::GetClassID(Platform::CLSID* classId)
{
    if (classId == nullptr)
        return Platform::E_POINTER;
    *classId = CLSID_ToolbarInstaller;
    return Platform::S_OK;
}

Platform::HRESULT TToolbarInstaller::InitNew()
{
    return Guard([&]() -> Platform::HRESULT {
        if (m_Initialized)
            return Platform::E_UNEXPECTED;
        m_Initialized = true;
        return Platform::S_OK;
    });
}

Platform::HRESULT TToolbarInstaller::Load(Platform::IPropertyBag* bag, Platform::IErrorLog* log)
{
    return Guard([&]() -> Platform::HRESULT {
        if (m_Initialized)
            return Platform::E_UNEXPECTED;
        if (bag == nullptr)
            return Platform::E_POINTER;
        try {
            if (!m_Params)
                m_Params = std::make_unique<Pavex::TStringList>();
            for (const char16_t* name : PARAMETER_NAMES) {
                Platform::VARIANT value;
                Platform::VariantInit(&value);
                const std::string key = Platform::NarrowToUtf8(name);
                if (Platform::SUCCEEDED(bag->Read(name, &value, log)))
                    m_Params->SetValue(key, ActiveInstallDetail::Text(value));
                else
                    m_Params->SetValue(key, "");
                Platform::VariantClear(&value);
            }
            return m_Params->Value("ConfigURL").empty() ? Platform::E_FAIL : Platform::S_OK;
        } catch (...) {
            return Platform::E_FAIL;
        }
    });
}

Platform::HRESULT TToolbarInstaller::Save(Platform::IPropertyBag* bag, std::int32_t, std::int32_t)
{
    return Guard([&]() -> Platform::HRESULT {
        if (bag == nullptr)
            return Platform::E_POINTER;
        try {
            Platform::HRESULT result = Platform::S_OK;
            for (std::int32_t i = 0; m_Params && i < m_Params->Count(); ++i) {
                const std::u16string name = Platform::WidenUtf8(m_Params->Name(i));
                const std::u16string text = Platform::WidenUtf8(m_Params->ValueFromIndex(i));
                Platform::VARIANT value;
                Platform::VariantInit(&value);
                value.vt = Platform::VT_BSTR;
                value.bstrVal = Platform::SysAllocStringLen(text.data(), static_cast<std::uint32_t>(text.size()));
                const Platform::HRESULT written = bag->Write(name.c_str(), &value);
                Platform::VariantClear(&value);
                if (Platform::FAILED(written) && Platform::SUCCEEDED(result))
                    result = written;
            }
            return result;
        } catch (...) {
            return Platform::E_FAIL;
        }
    });
}

Platform::HRESULT TToolbarInstaller::SetSite(Platform::IUnknown* site)
{
    return Guard([&]() -> Platform::HRESULT {
        m_Site = Pavex::TComPtr<Platform::IUnknown>(site);
        m_Browser.Reset();
        if (site != nullptr) {
            auto provider = Pavex::QueryFor<Platform::IServiceProvider>(site, Platform::IID_IServiceProvider);
            if (provider && Platform::FAILED(provider->QueryService(Platform::SID_SWebBrowserApp,
                                                                    Platform::IID_IWebBrowser2,
                                                                    reinterpret_cast<void**>(m_Browser.Out()))))
                m_Browser.Reset();
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT TToolbarInstaller::GetSite(Platform::REFIID iid, void** site)
{
    if (site == nullptr)
        return Platform::E_POINTER;
    *site = nullptr;
    if (!m_Site)
        return Platform::E_FAIL;
    return m_Site->QueryInterface(iid, site);
}

} // namespace Toolbar
