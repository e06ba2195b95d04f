#include "CZorvoSearchInstallerObject.h"

#include "CompanionSetup.h"
#include "InstallerImage.h"
#include "PageDomain.h"
#include "SettingsDownload.h"

#include <ZorvoSearchInstaller/ZorvoSearchInstallerModule.h>

#include <string>
#include <utility>

namespace ZorvoSearchInstaller {

namespace {

std::u16string TextOf(Platform::BSTR text)
{
    return text != nullptr ? std::u16string(text, Platform::SysStringLen(text)) : std::u16string();
}

} // namespace

const VorskCOM::DispatchTable& CZorvoSearchInstallerObject::Table()
{
    using VorskCOM::DispatchMethod;
    static const VorskCOM::DispatchTable table{
        DispatchMethod<&IZorvoSearchInstallerObject::Install>(u"Install", DISPID_INSTALL),
        DispatchMethod<&IZorvoSearchInstallerObject::Uninstall>(u"Uninstall", DISPID_UNINSTALL),
        DispatchMethod<&IZorvoSearchInstallerObject::IsInstalled>(u"IsInstalled", DISPID_IS_INSTALLED)
            .Returns(Platform::VT_BOOL),
        DispatchMethod<&IZorvoSearchInstallerObject::IsAnotherEditionInstalled>(u"IsAnotherEditionInstalled",
                                                                                DISPID_IS_ANOTHER_EDITION_INSTALLED)
            .Returns(Platform::VT_BOOL),
    };
    return table;
}

CZorvoSearchInstallerObject::~CZorvoSearchInstallerObject()
{
    if (m_Site != nullptr)
        std::exchange(m_Site, nullptr)->Release();
}

bool CZorvoSearchInstallerObject::PageAllowed() const
{
    return IsAllowedSite(m_Site);
}

Platform::HRESULT CZorvoSearchInstallerObject::Fail(Platform::HRESULT code, std::uint32_t id)
{
    return ReportError(LoadModuleString(id), code);
}

Platform::HRESULT CZorvoSearchInstallerObject::Install(Platform::BSTR where, Platform::BSTR server)
{
    return Guard([&] {
        if (!PageAllowed())
            return Fail(Platform::E_ACCESSDENIED, IDS_PAGE_NOT_ALLOWED);
        const std::u16string address = TextOf(server);
        if (address.empty() || !IsWebAddress(address))
            return Fail(Platform::E_INVALIDARG, IDS_BAD_SETTINGS_ADDRESS);
        const Platform::HRESULT result = InstallCompanion(TextOf(where), address, EmbeddedInstallerImage());
        if (Platform::FAILED(result))
            return Fail(result, result == Platform::E_INVALIDARG ? IDS_BAD_SETTINGS_ADDRESS : IDS_INSTALL_FAILED);
        return result;
    });
}

Platform::HRESULT CZorvoSearchInstallerObject::Uninstall()
{
    return Guard([&] {
        if (!PageAllowed())
            return Fail(Platform::E_ACCESSDENIED, IDS_PAGE_NOT_ALLOWED);
        const Platform::HRESULT result = UninstallCompanion();
        if (Platform::FAILED(result))
            return Fail(result, IDS_NO_UNINSTALL_COMMAND);
        return result;
    });
}

Platform::HRESULT CZorvoSearchInstallerObject::IsInstalled(Platform::VARIANT_BOOL* installed)
{
    return Guard([&] {
        if (!PageAllowed())
            return Fail(Platform::E_ACCESSDENIED, IDS_PAGE_NOT_ALLOWED);
        VorskCOM::CheckPointer(installed);
        *installed = CompanionInstalled() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

Platform::HRESULT CZorvoSearchInstallerObject::IsAnotherEditionInstalled(Platform::VARIANT_BOOL* installed)
{
    return Guard([&] {
        if (!PageAllowed())
            return Fail(Platform::E_ACCESSDENIED, IDS_PAGE_NOT_ALLOWED);
        VorskCOM::CheckPointer(installed);
        *installed = AnotherEditionInstalled() ? Platform::VARIANT_TRUE : Platform::VARIANT_FALSE;
        return Platform::S_OK;
    });
}

bool CZorvoSearchInstallerObject::Answers(Platform::REFIID iid)
{
    void* face = nullptr;
    if (Platform::FAILED(InternalQueryInterface(iid, &face)) || face == nullptr)
        return false;
    InternalRelease();
    return true;
}

Platform::HRESULT CZorvoSearchInstallerObject::GetInterfaceSafetyOptions(Platform::REFIID iid,
                                                                          std::uint32_t* supported,
                                                                          std::uint32_t* enabled)
{
    return Guard([&] {
        VorskCOM::CheckPointer(supported);
        VorskCOM::CheckPointer(enabled);
        *supported = 0;
        *enabled = 0;
        if (!Answers(iid))
            return Platform::E_NOINTERFACE;
        if (!PageAllowed())
            return Platform::E_FAIL;
        *supported = SUPPORTED_SAFETY;
        *enabled = m_EnabledSafety;
        return Platform::S_OK;
    });
}

Platform::HRESULT CZorvoSearchInstallerObject::SetInterfaceSafetyOptions(Platform::REFIID iid, std::uint32_t mask,
                                                                          std::uint32_t enabled)
{
    return Guard([&] {
        if (!Answers(iid))
            return Platform::E_NOINTERFACE;
        if (!PageAllowed() || (mask & ~SUPPORTED_SAFETY) != 0)
            return Platform::E_FAIL;
        m_EnabledSafety = (m_EnabledSafety & ~mask) | (enabled & mask);
        return Platform::S_OK;
    });
}

Platform::HRESULT CZorvoSearchInstallerObject::SetSite(Platform::IUnknown* site)
{
    Platform::IUnknown* previous = nullptr;
    const Platform::HRESULT result = Guard([&] {
        if (site != nullptr)
            site->AddRef();
        previous = std::exchange(m_Site, site);
        return Platform::S_OK;
    });
    // The old site goes once the lock is released: its release may call
    // back into the page.
    if (previous != nullptr)
        previous->Release();
    return result;
}

Platform::HRESULT CZorvoSearchInstallerObject::GetSite(Platform::REFIID iid, void** site)
{
    return Guard([&] {
        VorskCOM::CheckPointer(site);
        *site = nullptr;
        if (m_Site == nullptr)
            return Platform::E_FAIL;
        return m_Site->QueryInterface(iid, site);
    });
}

} // namespace ZorvoSearchInstaller
