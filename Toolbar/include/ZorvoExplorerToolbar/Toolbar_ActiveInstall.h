#pragma once
// The toolbar's installer object for intranet pages
// ("MarivellExplorerToolbar.Installer"): a page embeds it with its
// parameters (a property bag: "ConfigURL", "InstalledPageURL",
// "UninstalledPageURL", "ConfirmUninstallMsg", "UninstallSuccessMsg",
// "UninstallFailureMsg", "AdditionalInstallDomains") and its script calls
// Install (1), ShowToolbar (2), Uninstall (3), and reads Installed (7) and
// BuildNumber (10).
//
// The object acts only for the pages the settings allow: before any page
// installed the toolbar, only pages of the administrator's domains; after,
// the install domain (exactly) and the additional domains (without case).
// Every other page gets E_ACCESSDENIED from every member but BuildNumber.
// An Install whose machine settings cannot be written (a user without
// write access to the machine hive) answers E_ACCESSDENIED with that said
// in its error information, before writing anything. Install opens the
// installed page in a new window; it does not close the calling page.

#include <ZorvoExplorerToolbar/Toolbar_Ids.h>
#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <Pavex/PavexComPtr.h>
#include <Pavex/PavexStrings.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <Platform/ComBrowser.h>
#include <Platform/ComObjectSite.h>

#include <memory>

namespace VorskCOM {
template <>
constexpr const Platform::GUID& UuidOf<Platform::IPersistPropertyBag>()
{
    return Platform::IID_IPersistPropertyBag;
}
} // namespace VorskCOM

namespace Toolbar {

struct ZORVOEXPLORERTOOLBAR_EXPORT IToolbarInstaller : Platform::IDispatch {
    static constexpr Platform::IID uuid = IID_IToolbarInstaller;
    virtual Platform::HRESULT Install() = 0;
    virtual Platform::HRESULT ShowToolbar() = 0;
    virtual Platform::HRESULT Uninstall() = 0;
    virtual Platform::HRESULT get_Installed(Platform::VARIANT_BOOL* value) = 0;
    virtual Platform::HRESULT get_BuildNumber(std::int32_t* value) = 0;

protected:
    ~IToolbarInstaller() = default;
};

struct ToolbarInstallerClass {
    static constexpr Platform::CLSID uuid = CLSID_ToolbarInstaller;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarInstaller
    : public VorskCOM::DispatchObject<TToolbarInstaller, ToolbarInstallerClass, IToolbarInstaller>,
      public Platform::IPersistPropertyBag,
      public Platform::IObjectWithSite {
public:
    using InterfaceFaces = VorskCOM::Faces<IToolbarInstaller, Platform::IDispatch, Platform::ISupportErrorInfo,
                                           Platform::IPersistPropertyBag, Platform::IObjectWithSite>;
    static const VorskCOM::DispatchTable& Table();
    static const char16_t* const PARAMETER_NAMES[7];

    TToolbarInstaller();
    ~TToolbarInstaller();

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;

    Platform::HRESULT Install() override;
    Platform::HRESULT ShowToolbar() override;
    Platform::HRESULT Uninstall() override;
    Platform::HRESULT get_Installed(Platform::VARIANT_BOOL* value) override;
    Platform::HRESULT get_BuildNumber(std::int32_t* value) override;

    Platform::HRESULT GetClassID(Platform::CLSID* classId) override;
    Platform::HRESULT InitNew() override;
    Platform::HRESULT Load(Platform::IPropertyBag* bag, Platform::IErrorLog* log) override;
    Platform::HRESULT Save(Platform::IPropertyBag* bag, std::int32_t clearDirty, std::int32_t saveAll) override;

    Platform::HRESULT SetSite(Platform::IUnknown* site) override;
    Platform::HRESULT GetSite(Platform::REFIID iid, void** site) override;

    // The parameters read (name=value), null before the first Load.
    const Pavex::TStringList* Params() const noexcept { return m_Params.get(); }

private:
    // Whether the hosting page may use the object.
    bool PageAllowed() const;

    Pavex::TComPtr<Platform::IUnknown> m_Site;
    Pavex::TComPtr<Platform::IWebBrowser2> m_Browser;
    bool m_Initialized = false;
    std::unique_ptr<Pavex::TStringList> m_Params;
};

} // namespace Toolbar
