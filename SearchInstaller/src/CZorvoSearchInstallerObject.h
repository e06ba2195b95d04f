#pragma once
// CZorvoSearchInstallerObject, the installer object: the dual interface
// IZorvoSearchInstallerObject (its members through CompanionSetup.h once
// the page is allowed), the site the host hands it (IObjectWithSite) and
// the safety options the host asks (IObjectSafety).
//
// The page is checked at every call, before the arguments: without a site,
// or when the site's page has a domain off the administrators' list, every
// member of the interface answers E_ACCESSDENIED and IObjectSafety answers
// E_FAIL with no option supported. For an allowed page IObjectSafety
// supports being called and initialised by untrusted pages, for each
// interface the object answers, and keeps the options enabled.
//
// Apartment-threaded: the host calls it on one thread. Each member runs
// under the object's lock; a failure publishes error information with a
// description from the module's string table.

#include <ZorvoSearchInstaller/ZorvoSearchInstallerExport.h>
#include <ZorvoSearchInstaller/ZorvoSearchInstallerIds.h>
#include <ZorvoSearchInstaller/ZorvoSearchInstallerInterfaces.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <Platform/ComObjectSite.h>

#include <cstdint>

namespace ZorvoSearchInstaller {

class CZorvoSearchInstallerObject
    : public VorskCOM::DispatchObject<CZorvoSearchInstallerObject, ZorvoSearchInstallerObject,
                                      IZorvoSearchInstallerObject, TYPE_LIBRARY_MAJOR, TYPE_LIBRARY_MINOR>,
      public Platform::IObjectSafety,
      public Platform::IObjectWithSite {
public:
    using InterfaceFaces = VorskCOM::Faces<IZorvoSearchInstallerObject, Platform::IDispatch, Platform::ISupportErrorInfo,
                                           Platform::IObjectSafety, Platform::IObjectWithSite>;

    static const VorskCOM::DispatchTable& Table();

    // The options an allowed page may enable.
    static constexpr std::uint32_t SUPPORTED_SAFETY =
        Platform::INTERFACESAFE_FOR_UNTRUSTED_CALLER | Platform::INTERFACESAFE_FOR_UNTRUSTED_DATA;

    CZorvoSearchInstallerObject() = default;
    ~CZorvoSearchInstallerObject();

    // One IUnknown for every face (ComObject implements it).
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;

    // IZorvoSearchInstallerObject
    Platform::HRESULT Install(Platform::BSTR where, Platform::BSTR server) override;
    Platform::HRESULT Uninstall() override;
    Platform::HRESULT IsInstalled(Platform::VARIANT_BOOL* installed) override;
    Platform::HRESULT IsAnotherEditionInstalled(Platform::VARIANT_BOOL* installed) override;

    // IObjectSafety
    Platform::HRESULT GetInterfaceSafetyOptions(Platform::REFIID iid, std::uint32_t* supported,
                                                std::uint32_t* enabled) override;
    Platform::HRESULT SetInterfaceSafetyOptions(Platform::REFIID iid, std::uint32_t mask,
                                                std::uint32_t enabled) override;

    // IObjectWithSite
    Platform::HRESULT SetSite(Platform::IUnknown* site) override;
    Platform::HRESULT GetSite(Platform::REFIID iid, void** site) override;

private:
    // Whether the page behind the kept site may use the object.
    bool PageAllowed() const;
    // Whether the object answers `iid`.
    bool Answers(Platform::REFIID iid);
    // Publishes the failure `code` with the description of string `id`.
    static Platform::HRESULT Fail(Platform::HRESULT code, std::uint32_t id);

    Platform::IUnknown* m_Site = nullptr;
    std::uint32_t m_EnabledSafety = 0;
};

} // namespace ZorvoSearchInstaller
