#pragma once
// The library as an in-process COM server of one creatable class, the
// root administration object "KytoAdmin.Admin.3.0" (KytoAdminIds.h);
// every other object of the administration object model is made inside
// the server and handed out as IDispatch.
//
// DllGetClassObject serves the root's class object (any other class id:
// CLASS_E_CLASSNOTAVAILABLE); DllCanUnloadNow answers S_OK once no object
// lives and no server lock is held. DllRegisterServer writes into the
// machine hive of the registry store (VorskCOMHelper/VorskCOMClassRegistry.h)
// under SOFTWARE\Classes: "KytoAdmin.Admin.3.0" with "Kyto Admin Class"
// and its CLSID; "CLSID\{id}" rewritten whole, with "Kyto Admin Class",
// ProgID, Programmable, InprocServer32 (this module's absolute path,
// ThreadingModel "Free") and TypeLib (the library id). There is no
// version-independent ProgID and no type library to register.
// DllUnregisterServer removes the ProgID key and the class key, never
// "CLSID" itself.
//
// While the module is loaded its class is also known to the class
// registry of the process, so the root's errors name its ProgID even
// where no hive holds it. Several servers export these names: call them
// through the module's own handle (dlopen and dlsym), as the class
// registry does.

#include <KytoAdmin/KytoAdminExport.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComInterfaces.h>

#include <span>

namespace KytoAdmin {

// The one registered class: the root administration object.
KYTOADMIN_EXPORT std::span<const VorskCOM::ClassRegistrationData> ModuleClassRegistrations() noexcept;

} // namespace KytoAdmin

extern "C" {
KYTOADMIN_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object);
KYTOADMIN_EXPORT Platform::HRESULT DllCanUnloadNow();
KYTOADMIN_EXPORT Platform::HRESULT DllRegisterServer();
KYTOADMIN_EXPORT Platform::HRESULT DllUnregisterServer();
}
