#include <KytoSearch/KytoSearchModule.h>

#include <KytoSearch/KytoSearchIds.h>

#include "COMSearch.h"

#include <VorskCOMHelper/VorskCOMObject.h>

namespace KytoSearch {

namespace ModuleDetail {

// The two creatable classes: threading model "Both" (any thread may call
// them), no version-independent ProgID, no type library.
const VorskCOM::ClassRegistrationData REGISTRATIONS[] = {
    {.clsid = &Search::uuid,
     .progId = SEARCH_PROGID,
     .versionIndependentProgId = nullptr,
     .description = u"Kyto Search Class",
     .threadingModel = u"Both",
     .programmable = true},
    {.clsid = &Search2::uuid,
     .progId = SEARCH2_PROGID,
     .versionIndependentProgId = nullptr,
     .description = u"Kyto Search2 Class",
     .threadingModel = u"Both",
     .programmable = true},
};

Platform::HRESULT GetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return VorskCOM::GetClassObjectOf<COMSearch, COMSearch2>(clsid, iid, object);
}

// Both classes in this process's class registry while the module is loaded.
const VorskCOM::ClassRegistrar SEARCH_REGISTRAR(REGISTRATIONS[0], &GetClassObject);
const VorskCOM::ClassRegistrar SEARCH2_REGISTRAR(REGISTRATIONS[1], &GetClassObject);

// An address inside this library, for its path (never interposed).
[[gnu::visibility("hidden")]] void ModuleAnchor() {}

} // namespace ModuleDetail

std::span<const VorskCOM::ClassRegistrationData> ModuleClassRegistrations() noexcept
{
    return ModuleDetail::REGISTRATIONS;
}

} // namespace KytoSearch

extern "C" {

Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object)
{
    return KytoSearch::ModuleDetail::GetClassObject(clsid, iid, object);
}

Platform::HRESULT DllCanUnloadNow()
{
    return VorskCOM::ModuleCanUnload();
}

Platform::HRESULT DllRegisterServer()
{
    return VorskCOM::RegisterClasses(
        VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&KytoSearch::ModuleDetail::ModuleAnchor)),
        KytoSearch::ModuleClassRegistrations());
}

Platform::HRESULT DllUnregisterServer()
{
    return VorskCOM::UnregisterClasses(KytoSearch::ModuleClassRegistrations());
}

} // extern "C"
