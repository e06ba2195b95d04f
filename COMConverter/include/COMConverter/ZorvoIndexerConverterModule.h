#pragma once
// The library as a COM server of its class CZorvoIndexerConverter.
//
// While the library is loaded its class is known to the class registry of
// the process (its ids and ProgIDs, see IZorvoIndexerConverter.h), so the
// host program creates it by its versioned ProgID. DllRegisterServer writes
// its keys into the machine hive of the registry store
// (VorskCOMHelper/VorskCOMClassRegistry.h): both ProgIDs with the
// description "Kyto Converter Class" and their CLSID, the class key
// (rewritten whole) with its description, "AppId", "ProgID",
// "VersionIndependentProgID", "Programmable" and "InprocServer32" (this
// library's absolute path, "ThreadingModel" "Free"), and the application
// key "AppId\{id}" with the description "Kyto Converter Classes" and an
// empty "DLLSurrogate" (the class is served in a surrogate process: here,
// KytoConverterHost). DllUnregisterServer removes the ProgID, class and
// application keys, never the "CLSID" and "AppId" roots.
//
// Several servers export these names: call them through the module's own
// handle (dlopen and dlsym), as the class registry does.

#include <COMConverter/COMConverterExport.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/ComInterfaces.h>

#include <span>

namespace Tolvan {

COMCONVERTER_EXPORT std::span<const VorskCOM::ClassRegistrationData> ConverterHostClassRegistrations() noexcept;

} // namespace Tolvan

extern "C" {
COMCONVERTER_EXPORT Platform::HRESULT DllGetClassObject(Platform::REFCLSID clsid, Platform::REFIID iid, void** object);
// S_OK when no object and no server lock is left.
COMCONVERTER_EXPORT Platform::HRESULT DllCanUnloadNow();
COMCONVERTER_EXPORT Platform::HRESULT DllRegisterServer();
COMCONVERTER_EXPORT Platform::HRESULT DllUnregisterServer();
}
