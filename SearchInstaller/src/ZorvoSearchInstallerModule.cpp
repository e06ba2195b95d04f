#include <ZorvoSearchInstaller/ZorvoSearchInstallerModule.h>

#include <ZorvoSearchInstaller/ZorvoSearchInstallerIds.h>

#include "CZorvoSearchInstallerObject.h"

#include <VorskCOMHelper/VorskCOMObject.h>

namespace ZorvoSearchInstaller {

namespace ModuleDetail {

// Both ProgIDs, the versioned one named by CurVer. The class key names the
// library id under "TypeLib"; there is no type library behind it.
const VorskCOM::ClassRegistrationData REGISTRATIONS[] = {
    {.clsid = &ZorvoSearchInstallerObject::uuid,
     .progId = INSTALLER_PROGID,
     .versionIndependentProgId = INSTALLER_VERSION_INDEPENDENT_PROGID,
     .description = INSTALLER_DESCRIPTION,
     .threadingModel = u"Apartment",
     .programmable = true,
     .typeLibId = &LIBID_ZORVOSEARCHINSTALLERLib},
};

Platform::HRESULT GetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<CZorvoSearchInstallerObject>(clsid, iid, object);
}

// The class in this process's class registry while the module is loaded.
const VorskCOM::ClassRegistrar REGISTRAR(REGISTRATIONS[0], &GetClassObject);

// An address inside this library, for its path (never interposed).
[[gnu::visibility("hidden")]] void ModuleAnchor() {}

// The string table.
struct ModuleString {
    std::uint32_t id;
    const char16_t* text;
};
const ModuleString STRINGS[] = {
    {IDS_PROJNAME, u"ZorvoSearchInstaller"},
    {IDS_PAGE_NOT_ALLOWED, u"This page may not install or uninstall programs: its domain is not on the list of "
                           u"the administrators."},
    {IDS_INSTALL_FAILED, u"The program could not be installed."},
    {IDS_NO_UNINSTALL_COMMAND, u"The program has no uninstall command."},
    {IDS_BAD_SETTINGS_ADDRESS, u"The settings file must be named by an http or https address."},
};

} // namespace ModuleDetail

std::span<const VorskCOM::ClassRegistrationData> ModuleClassRegistrations() noexcept
{
    return ModuleDetail::REGISTRATIONS;
}

std::u16string LoadModuleString(std::uint32_t id)
{
    for (const ModuleDetail::ModuleString& entry : ModuleDetail::STRINGS)
        if (entry.id == id)
            return entry.text;
    return {};
}

} // namespace ZorvoSearchInstaller

extern "C" {

Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return ZorvoSearchInstaller::ModuleDetail::GetClassObject(clsid, iid, object);
}

Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

Platform::HRESULT DllRegisterServer()
{
    return VorskCOM::RegisterClasses(
        VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&ZorvoSearchInstaller::ModuleDetail::ModuleAnchor)),
        ZorvoSearchInstaller::ModuleClassRegistrations());
}

Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses(ZorvoSearchInstaller::ModuleClassRegistrations());
}

} // extern "C"
