#include <KytoAdmin/KytoAdminModule.h>

#include <KytoAdmin/KytoAdminIds.h>

#include "COMAdmin.h"

#include <VorskCOMHelper/VorskCOMObject.h>

namespace KytoAdmin {

namespace ModuleDetail {

// No version-independent ProgID: its name is null. The class key names
// the library id under "TypeLib"; there is no type library behind it.
const VorskCOM::ClassRegistrationData REGISTRATIONS[] = {
    {.clsid = &Admin::uuid,
     .progId = ADMIN_PROGID,
     .versionIndependentProgId = nullptr,
     .description = u"Kyto Admin Class",
     .threadingModel = u"Free",
     .programmable = true,
     .typeLibId = &LIBID_KytoAdmin},
};

Platform::HRESULT GetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<COMAdmin>(clsid, iid, object);
}

// The class in this process's class registry while the module is loaded.
const VorskCOM::ClassRegistrar REGISTRAR(REGISTRATIONS[0], &GetClassObject);

// An address inside this library, for its path (never interposed).
[[gnu::visibility("hidden")]] void ModuleAnchor() {}

} // namespace ModuleDetail

std::span<const VorskCOM::ClassRegistrationData> ModuleClassRegistrations() noexcept
{
    return ModuleDetail::REGISTRATIONS;
}

} // namespace KytoAdmin

extern "C" {

Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return KytoAdmin::ModuleDetail::GetClassObject(clsid, iid, object);
}

Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

Platform::HRESULT DllRegisterServer()
{
    // Type libraries do not exist here: their registration has nothing to do.
    return VorskCOM::RegisterClasses(
        VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&KytoAdmin::ModuleDetail::ModuleAnchor)),
        KytoAdmin::ModuleClassRegistrations());
}

Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses(KytoAdmin::ModuleClassRegistrations());
}

} // extern "C"
