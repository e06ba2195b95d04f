#include <KytoMonitor/KytoMonitorModule.h>

#include <KytoMonitor/KytoMonitorIds.h>

#include "COMMonitor.h"

#include <VorskCOMHelper/VorskCOMObject.h>

namespace KytoMonitor {

namespace ModuleDetail {

// No version-independent ProgID: its name is null. The class key names the
// library id under "TypeLib"; there is no type library behind it. The
// monitor may be used from any thread: threading model "Both".
const VorskCOM::ClassRegistrationData REGISTRATIONS[] = {
    {.clsid = &Monitor::uuid,
     .progId = MONITOR_PROGID,
     .versionIndependentProgId = nullptr,
     .description = u"Kyto Monitor Class",
     .threadingModel = u"Both",
     .programmable = true,
     .typeLibId = &LIBID_KytoMonitor},
};

Platform::HRESULT GetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<COMMonitor>(clsid, iid, object);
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

} // namespace KytoMonitor

extern "C" {

Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return KytoMonitor::ModuleDetail::GetClassObject(clsid, iid, object);
}

Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

Platform::HRESULT DllRegisterServer()
{
    // Type libraries do not exist here: their registration has nothing to do.
    return VorskCOM::RegisterClasses(
        VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&KytoMonitor::ModuleDetail::ModuleAnchor)),
        KytoMonitor::ModuleClassRegistrations());
}

Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses(KytoMonitor::ModuleClassRegistrations());
}

} // extern "C"
