#pragma once
// The library as an in-process COM server.
//
// DllGetClassObject serves the class objects of the two creatable classes,
// Search ("KytoSearch.Search.3.0") and Search2 ("KytoSearch.Search2.3.0");
// every other class of the server is made by the server itself.
// DllRegisterServer writes their keys into the machine hive of the registry
// store (see VorskCOMHelper/VorskCOMClassRegistry.h): the ProgID with its
// class id, the class key with the description, the module's absolute path,
// threading model "Both" and "Programmable"; no version-independent ProgID.
// DllUnregisterServer removes exactly those keys. Type libraries do not
// exist here. While the module is loaded its two classes are known to the
// process's class registry too, so their error information names their
// ProgIDs without the hive.
//
// Several servers export these names: call them through the module's own
// handle (dlopen and dlsym), as the class registry does.

#include <KytoSearch/KytoSearchExport.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComInterfaces.h>

#include <span>

namespace KytoSearch {

// Search, then Search2.
KYTOSEARCH_EXPORT std::span<const VorskCOM::ClassRegistrationData> ModuleClassRegistrations() noexcept;

} // namespace KytoSearch

extern "C" {
KYTOSEARCH_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object);
// S_OK when no object and no server lock is left.
KYTOSEARCH_EXPORT Platform::HRESULT DllCanUnloadNow();
KYTOSEARCH_EXPORT Platform::HRESULT DllRegisterServer();
KYTOSEARCH_EXPORT Platform::HRESULT DllUnregisterServer();
}
